/*
 * Puts an air notice into words: a short summary and body in English or Japanese for display, and
 * one English line for the journal that also names the level passed.
 */
#include "notify/air_notice_texts.h"

#include <QLocale>

namespace co2 {

namespace {

// Thousands grouped with a comma in both languages, as the summary is read
// at a glance.
QString groupedPpm(int ppm)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(ppm);
}

}  // namespace

AirNoticeText AirNoticeTextFor(const AirNotice& notice, bool japanese)
{
    AirNoticeText text;
    text.summary = QStringLiteral("CO2 %1 ppm").arg(groupedPpm(notice.ppm));
    if (notice.kind == AirNoticeKind::FineAgain)
        text.body = japanese ? QStringLiteral("空気はきれいに戻りました") : QStringLiteral("Air is fine again");
    else
        text.body = japanese ? QStringLiteral("換気してください") : QStringLiteral("Time to air the room");
    return text;
}

QString AirNoticeJournalText(const AirNotice& notice, const AirNoticeRules& rules)
{
    const QString ppm = groupedPpm(notice.ppm);
    switch (notice.kind) {
    case AirNoticeKind::AboveLevel1:
        // Only the reading is grouped: 1250 over a level of 1000 gives "CO2 1,250 ppm: above
        // warning level 1 (1000 ppm)".
        return QStringLiteral("CO2 %1 ppm: above warning level 1 (%2 ppm), time to air the room")
            .arg(ppm)
            .arg(rules.levels.level1);
    case AirNoticeKind::AboveLevel2:
        return QStringLiteral("CO2 %1 ppm: above warning level 2 (%2 ppm), time to air the room")
            .arg(ppm)
            .arg(rules.levels.level2);
    // Leaves the switch for the return below, which also gives any value outside the named kinds a
    // text.
    case AirNoticeKind::FineAgain:
        break;
    }
    return QStringLiteral("CO2 %1 ppm: air is fine again").arg(ppm);
}

}  // namespace co2
