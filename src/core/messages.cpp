/*
 * Builds the program's box texts and the status lines that go with them, in Japanese or English. A
 * function asks the locale for the language when it is called, chooses or assembles its text, and
 * for a box wraps it with the kind and buttons that error, notice or question set. Nothing is
 * cached, so a text already built keeps its language while the next call follows a changed
 * setting. Building a message shows nothing; ShowMessage hands the finished one to the box service
 * and returns the answer.
 */
#include "core/messages.h"

#include "core/user_locale.h"

namespace co2 {

namespace {

// Used where a text is put together from pieces; the texts with placeholders carry the same two
// characters inside the literal.
const QString CrLf = QStringLiteral("\r\n");

// Both literals are decoded as UTF-8, so the source must be compiled with UTF-8 as the encoding of
// narrow strings, or the Japanese and the dashes come out garbled. Any language other than
// Japanese gets the English text. Placeholders such as %1 come back untouched: the caller fills
// them in afterwards, and both languages must hold the same ones.
QString pick(const UserLocale& locale, const char* english, const char* japanese)
{
    return locale.isJapanese() ? QString::fromUtf8(japanese) : QString::fromUtf8(english);
}

Message error(QString text)
{
    return {std::move(text), MessageKind::Error, ButtonOk};
}
Message notice(QString text)
{
    return {std::move(text), MessageKind::Information, ButtonOk};
}
// Yes and No only, without an OK button. The two questions asked at the stop start from this and
// then change the kind.
Message question(QString text)
{
    return {std::move(text), MessageKind::Confirmation, ButtonYes | ButtonNo};
}

}  // namespace

Message SensorNotFoundMessage(const UserLocale& locale)
{
    return error(pick(locale, "CO2 sensor not found", "CO2センサーが見つかりません"));
}

QString SensorNotFoundHelp(const UserLocale& locale)
{
    return pick(locale,
                "Plug the sensor in and install the udev rule (see the manual); to try the program without a "
                "sensor, start co2monitor --simulate.",
                "センサーを接続し、udevルールをインストールしてください（マニュアル参照）。センサーなしで試すには "
                "co2monitor --simulate で起動します。");
}

QString SensorMissingReason(const UserLocale& locale)
{
    // The dash is written as an escape but still passes through the UTF-8 decoding in pick.
    return pick(locale, "No sensor found \u2013 see Troubleshooting in the manual",
                "センサーが見つかりません \u2013 マニュアルの「トラブルシューティング」を参照");
}

Message TcpClientOpenErrorMessage(const UserLocale& locale)
{
    return error(pick(locale, "TCP client open error", "TCPクライアント・オープンエラー"));
}

// Joins place and reason on one line: host "relay", port "abc" and NotAPort give: relay : "abc" –
// not a port number.
QString TcpClientFailureLine(const QString& host, const QString& port, ConnectFailure failure,
                             const QString& systemText, const UserLocale& locale)
{
    // Stays empty for None, and for Other when the system gave no text; the line then ends after
    // the port, without a dangling dash.
    QString reason;
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added failure that has no text here.
    switch (failure) {
    case ConnectFailure::None:
        break;
    case ConnectFailure::NotAPort:
        reason = pick(locale, "not a port number", "ポート番号ではありません");
        break;
    case ConnectFailure::Refused:
        reason = pick(locale, "connection refused", "接続を拒否されました");
        break;
    case ConnectFailure::TimedOut:
        reason = pick(locale, "timed out", "タイムアウトしました");
        break;
    case ConnectFailure::HostNotFound:
        reason = pick(locale, "host name not found", "ホスト名が見つかりません");
        break;
    case ConnectFailure::NoRoute:
        reason = pick(locale, "no route to host", "ホストへの経路がありません");
        break;
    case ConnectFailure::LocalAddress:
        reason = pick(locale, "the local address (BoundIP, BoundPort) cannot be used",
                      "ローカルアドレス (BoundIP, BoundPort) を使用できません");
        break;
    case ConnectFailure::Other:
        // Passed on as received, so its language is that of the system's message and not the one
        // chosen by the locale.
        reason = systemText;
        break;
    }
    // A text that names no port is shown as it stands, in quotes, so that
    // an empty one or one with blanks can be seen.
    const QString shownPort = failure == ConnectFailure::NotAPort ? QLatin1Char('"') + port + QLatin1Char('"') : port;
    const QString place = host + QStringLiteral(" : ") + shownPort;
    return reason.isEmpty() ? place : place + QStringLiteral(" \u2013 ") + reason;
}

Message TcpServerOpenErrorMessage(const UserLocale& locale)
{
    return error(pick(locale, "TCP server open error", "TCPサーバー・オープンエラー"));
}

Message UnsupportedFirmwareMessage(const QString& deviceLabel, const UserLocale& locale)
{
    // The label comes first and is the same in both languages; only the sentence below it is
    // translated.
    return error(deviceLabel + CrLf + CrLf
                 + pick(locale, "Unsupported firmware version", "サポート外のファームウェアバージョンです"));
}

Message SensorCountChangedMessage(int oldCount, int newCount, const UserLocale& locale)
{
    const QString from = QString::number(oldCount);
    const QString to = QString::number(newCount);
    // The whole sentence is built separately for each language, since the words around the two
    // numbers differ. From 2 to 3 sensors the English text reads "has changed (2 to 3)".
    if (locale.isJapanese())
        return notice(QString::fromUtf8("接続センサー数が変化しました (") + from + QString::fromUtf8(" → ") + to
                      + QStringLiteral(")") + CrLf + QString::fromUtf8("「リスト更新」を実行してください"));
    return notice(QStringLiteral("The number of connected sensors has changed (") + from + QStringLiteral(" to ") + to
                  + QStringLiteral(")") + CrLf + QStringLiteral("Please execute \"Update list\""));
}

Message SensorNotConnectedMessage(const UserLocale& locale)
{
    return notice(pick(locale, "CO2 sensor is not connected", "CO2センサーが接続されていません"));
}

Message ClearLogQuestion(const UserLocale& locale)
{
    return question(pick(locale, "Do you want to delete the data?", "データを削除しますか？"));
}

Message FileExistsQuestion(const QString& filePath, const UserLocale& locale)
{
    // The path is joined on rather than filled into a placeholder, so a percent sign in a file
    // name remains plain text.
    if (locale.isJapanese())
        return question(filePath + QString::fromUtf8(" が実在します。") + CrLf + CrLf
                        + QString::fromUtf8("上書きしますか？"));
    return question(filePath + QStringLiteral(" exists.") + CrLf + CrLf + QStringLiteral("Overwrite?"));
}

Message FileNotWrittenMessage(const UserLocale& locale)
{
    return error(QStringLiteral("\n") + pick(locale, "File could not be created.", "ファイルが作成できませんでした。"));
}

Message SavedFilesNotReadAgainMessage(const QStringList& names, const UserLocale& locale)
{
    // Limits the height of the box. Seven names give five lines and a line with an ellipsis;
    // exactly five give five lines and no ellipsis.
    constexpr int Named = 5;
    QString listed = names.mid(0, Named).join(QStringLiteral("\r\n"));
    if (names.size() > Named)
        listed += QStringLiteral("\r\n…");
    // The list goes in as one argument after the language is chosen, so a "%1" inside a file name
    // is not replaced in turn.
    return error(pick(locale,
                      "These saved files could not be read again, so the CSV file was not written:\r\n%1\r\n\r\n"
                      "Reload the chart and save again.",
                      "次の保存ファイルを読み直せなかったため、CSVファイルは書き込まれていません：\r\n%1\r\n\r\n"
                      "グラフを再読込してから保存し直してください。")
                     .arg(listed));
}

Message LogNotSavedAtStopQuestion(const QString& filePath, const QString& reason, const UserLocale& locale)
{
    // Path and reason are given to a single arg call, which replaces both placeholders in one
    // pass. With two chained calls, a path containing "%2" would take the reason in its place.
    Message message = question(
        pick(locale,
             "The log could not be saved as %1:\r\n%2\r\n\r\nFree some space and try again? No ends the program "
             "without saving the log.",
             "ログを %1 に保存できませんでした：\r\n%2\r\n\r\n空き容量を確保して再試行しますか？"
             "「いいえ」を選ぶとログを保存せずに終了します。")
            .arg(filePath, reason));
    // Changed after question() has set the buttons: the box looks like an error but still offers
    // Yes and No.
    message.kind = MessageKind::Error;
    return message;
}

Message SettingsNotSavedAtStopQuestion(const QString& filePath, const QString& reason, const UserLocale& locale)
{
    Message message = question(pick(locale,
                                    "The settings could not be saved in %1:\r\n%2\r\n\r\nTry again? No ends the "
                                    "program without saving them.",
                                    "設定を %1 に保存できませんでした：\r\n%2\r\n\r\n再試行しますか？"
                                    "「いいえ」を選ぶと設定を保存せずに終了します。")
                                   .arg(filePath, reason));
    // As for the log: the error kind, with the Yes and No buttons kept.
    message.kind = MessageKind::Error;
    return message;
}

Message NotUtf8FileNameMessage(const QString& filePath, const UserLocale& locale)
{
    return error(
        pick(locale, "The file name %1 holds bytes that are not UTF-8; rename the file to use it.",
             "ファイル名 %1 に UTF-8 ではないバイトが含まれています。使用するにはファイル名を変更してください。")
            .arg(filePath));
}

Message LogNotSavedMessage(const QString& filePath, const QString& reason, const UserLocale& locale)
{
    // Only an OK button, unlike the question at the stop: the program goes on, so there is nothing
    // to decide here.
    return error(pick(locale,
                      "The log could not be saved as %1:\r\n%2\r\n\r\nIt is kept and saved with the next "
                      "reading once there is room.",
                      "ログを %1 に保存できませんでした：\r\n%2\r\n\r\nログは保持され、保存できるようになると"
                      "次の測定値で保存されます。")
                     .arg(filePath, reason));
}

Message ChartNotOpenedMessage(const QString& reason, const UserLocale& locale)
{
    return error(
        pick(locale, "The history chart cannot be opened:\r\n%1", "履歴グラフを開けません：\r\n%1").arg(reason));
}

QString SensorPermissionHint(const UserLocale& locale)
{
    // The rule's file name is filled in from the constant in the header, so renaming the rule
    // there changes both languages.
    return pick(locale, "No permission to open the sensor: install the udev rule %1 and plug the sensor in again",
                "センサーを開く権限がありません。udev ルール %1 をインストールし、センサーを挿し直してください")
        .arg(QLatin1String(UdevRuleFileName));
}

int ShowMessage(MessageBoxService& boxes, const Message& message, QWidget* owner)
{
    // The service's result is returned unchanged. A question can therefore also end with
    // ResultClosed (2), which is neither ResultYes (6) nor ResultNo (7), and the caller has to
    // decide what that means.
    return boxes.ShowMessageBox(message.text, message.kind, message.buttons, 0, owner);
}

}  // namespace co2
