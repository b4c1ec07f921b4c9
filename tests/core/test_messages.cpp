/*
 * Checks the wording of the user-facing messages by holding a second, literal copy of each text in
 * English and Japanese. Both tests are tables: a row builds its text once with a fresh
 * FixedUserLocale, then again after the japanese flag of that same locale is set, and the two
 * results are compared with the row's literals. The first table runs as a parameterised suite with
 * one test per row, the second as a loop inside one test. A change of wording in the program
 * therefore has to be repeated here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/messages.h"
#include "core/user_locale.h"

using namespace co2;

namespace {

// Every row of the catalogue: the exact text in both languages, the kind and
// the buttons.
struct CatalogueRow {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Takes just the locale: a message function with that signature stands in the row as it is,
    // while one with more arguments is wrapped in a lambda that fixes them.
    std::function<Message(const UserLocale&)> make;
    const char* english;
    const char* japanese;
    MessageKind kind;
    unsigned buttons;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CatalogueRow; without it a failing row would be printed as raw bytes.
void PrintTo(const CatalogueRow& c, std::ostream* os)
{
    *os << c.name;
}

class CatalogueTest : public ::testing::TestWithParam<CatalogueRow> {};

TEST_P(CatalogueTest, HasTheExactTextInEachLanguage)
{
    const CatalogueRow& row = GetParam();
    FixedUserLocale locale;
    // Relies on a new FixedUserLocale not being Japanese. The message is compared after the flag
    // has changed, so its text must be settled when it is built.
    const Message english = row.make(locale);
    locale.values().japanese = true;
    const Message japanese = row.make(locale);

    EXPECT_EQ(english.text, QString::fromUtf8(row.english));
    EXPECT_EQ(japanese.text, QString::fromUtf8(row.japanese));
    EXPECT_EQ(english.kind, row.kind);
    // Kind and buttons have a single expected value per row, as the language may change the words
    // and nothing else.
    EXPECT_EQ(japanese.kind, row.kind);
    EXPECT_EQ(english.buttons, row.buttons);
    EXPECT_EQ(japanese.buttons, row.buttons);
}

constexpr unsigned YesNo = ButtonYes | ButtonNo;

// The lambda at the end names the tests, for example
// Rows/CatalogueTest.HasTheExactTextInEachLanguage/file_exists.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogueTest,
    ::testing::Values(
        CatalogueRow{"sensor_not_found", SensorNotFoundMessage, "CO2 sensor not found", "CO2センサーが見つかりません",
                     MessageKind::Error, ButtonOk},
        CatalogueRow{"tcp_client_open_error", TcpClientOpenErrorMessage, "TCP client open error",
                     "TCPクライアント・オープンエラー", MessageKind::Error, ButtonOk},
        CatalogueRow{"tcp_server_open_error", TcpServerOpenErrorMessage, "TCP server open error",
                     "TCPサーバー・オープンエラー", MessageKind::Error, ButtonOk},
        CatalogueRow{"unsupported_firmware",
                     [](const UserLocale& l) { return UnsupportedFirmwareMessage("A : B Ver---", l); },
                     "A : B Ver---\r\n\r\nUnsupported firmware version",
                     "A : B Ver---\r\n\r\nサポート外のファームウェアバージョンです", MessageKind::Error, ButtonOk},
        CatalogueRow{"sensor_count_changed", [](const UserLocale& l) { return SensorCountChangedMessage(1, 2, l); },
                     "The number of connected sensors has changed (1 to 2)\r\n"
                     "Please execute \"Update list\"",
                     "接続センサー数が変化しました (1 → 2)\r\n「リスト更新」を実行してください",
                     MessageKind::Information, ButtonOk},
        CatalogueRow{"sensor_not_connected", SensorNotConnectedMessage, "CO2 sensor is not connected",
                     "CO2センサーが接続されていません", MessageKind::Information, ButtonOk},
        CatalogueRow{"clear_the_log", ClearLogQuestion, "Do you want to delete the data?", "データを削除しますか？",
                     MessageKind::Confirmation, YesNo},
        CatalogueRow{"file_exists", [](const UserLocale& l) { return FileExistsQuestion("/home/u/a.csv", l); },
                     "/home/u/a.csv exists.\r\n\r\nOverwrite?", "/home/u/a.csv が実在します。\r\n\r\n上書きしますか？",
                     MessageKind::Confirmation, YesNo},
        CatalogueRow{"file_not_written", FileNotWrittenMessage, "\nFile could not be created.",
                     "\nファイルが作成できませんでした。", MessageKind::Error, ButtonOk},
        CatalogueRow{
            "saved_files_not_read_again",
            [](const UserLocale& l) {
                // Six names are one more than the text lists: 1.csv to 5.csv appear, and the
                // ellipsis line stands for 6.csv.
                return SavedFilesNotReadAgainMessage({"1.csv", "2.csv", "3.csv", "4.csv", "5.csv", "6.csv"}, l);
            },
            "These saved files could not be read again, so the CSV file was not written:\r\n1.csv\r\n"
            "2.csv\r\n3.csv\r\n4.csv\r\n5.csv\r\n…\r\n\r\nReload the chart and save again.",
            "次の保存ファイルを読み直せなかったため、CSVファイルは書き込まれていません：\r\n1.csv\r\n"
            "2.csv\r\n3.csv\r\n4.csv\r\n5.csv\r\n…\r\n\r\nグラフを再読込してから保存し直してください。",
            MessageKind::Error, ButtonOk}),
    [](const auto& info) { return std::string(info.param.name); });

// The second line of "TCP client open error": where the connect went and
// why it failed, in each language.
TEST(TcpClientFailureLineTest, NamesHostPortAndReason)
{
    struct Case {
        const char* name;
        ConnectFailure failure;
        // Text rather than a number, because the NotAPort rows must pass "0x15B8" and an empty
        // string through unchanged.
        const char* port;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {"refused", ConnectFailure::Refused, "5560", "relay : 5560 \u2013 connection refused",
         "relay : 5560 \u2013 接続を拒否されました"},
        {"timed_out", ConnectFailure::TimedOut, "5560", "relay : 5560 \u2013 timed out",
         "relay : 5560 \u2013 タイムアウトしました"},
        {"name_not_found", ConnectFailure::HostNotFound, "5560", "relay : 5560 \u2013 host name not found",
         "relay : 5560 \u2013 ホスト名が見つかりません"},
        {"no_route", ConnectFailure::NoRoute, "5560", "relay : 5560 \u2013 no route to host",
         "relay : 5560 \u2013 ホストへの経路がありません"},
        {"local_address", ConnectFailure::LocalAddress, "5560",
         "relay : 5560 \u2013 the local address (BoundIP, BoundPort) cannot be used",
         "relay : 5560 \u2013 ローカルアドレス (BoundIP, BoundPort) を使用できません"},
        // the text as it stands, an empty one too
        {"not_a_port", ConnectFailure::NotAPort, "0x15B8", "relay : \"0x15B8\" \u2013 not a port number",
         "relay : \"0x15B8\" \u2013 ポート番号ではありません"},
        {"empty_port", ConnectFailure::NotAPort, "", "relay : \"\" \u2013 not a port number",
         "relay : \"\" \u2013 ポート番号ではありません"},
        {"other_in_the_systems_words", ConnectFailure::Other, "5560", "relay : 5560 \u2013 Permission denied",
         "relay : 5560 \u2013 Permission denied"},
        {"no_reason", ConnectFailure::None, "5560", "relay : 5560", "relay : 5560"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new locale per row, or the Japanese flag set for the row before would spoil this row's
        // English check.
        FixedUserLocale locale;
        // Captures the locale by reference, so the second call gives the Japanese line.
        const auto line = [&] {
            // The system's words are passed in every row but expected just for
            // ConnectFailure::Other; the remaining rows thus also show that they do not leak into
            // the line.
            return TcpClientFailureLine(QStringLiteral("relay"), QString::fromUtf8(c.port), c.failure,
                                        QStringLiteral("Permission denied"), locale);
        };
        EXPECT_EQ(line(), QString::fromUtf8(c.english));
        locale.values().japanese = true;
        EXPECT_EQ(line(), QString::fromUtf8(c.japanese));
    }
}

}  // namespace
