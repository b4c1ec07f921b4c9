/*
 * Builds the messages in the language that the flag of each call selects; nothing is kept between
 * calls.
 */
#include "sensor/sensor_texts.h"

namespace co2 {

QString SensorCountChangedText(int previousCount, int count, bool japanese)
{
    if (japanese) {
        return QStringLiteral("接続センサー数が変化しました (%1 → %2)\r\n「リスト更新」を実行してください")
            .arg(previousCount)
            .arg(count);
    }
    // Each arg call fills the lowest placeholder left, so the previous count must come first: 3
    // and 2 give "(3 to 2)".
    return QStringLiteral("The number of connected sensors has changed (%1 to %2)\r\n"
                          "Please execute \"Update list\"")
        .arg(previousCount)
        .arg(count);
}

QString SensorNotConnectedText(bool japanese)
{
    return japanese ? QStringLiteral("CO2センサーが接続されていません")
                    : QStringLiteral("CO2 sensor is not connected");
}

QString PermissionDeniedHint(bool japanese)
{
    // Both languages take the file name from the one constant, so they cannot name different
    // files.
    const QString rule = QString::fromLatin1(UdevRuleFileName);
    return japanese ? QStringLiteral("センサーを開く権限がありません。udev ルール %1 "
                                     "をインストールし、センサーを挿し直してください")
                          .arg(rule)
                    : QStringLiteral("No permission to open the sensor: install the udev rule %1 "
                                     "and plug the sensor in again")
                          .arg(rule);
}

}  // namespace co2
