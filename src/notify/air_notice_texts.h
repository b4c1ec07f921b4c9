#pragma once

#include <QString>

#include "notify/air_notice_tracker.h"

namespace co2 {

struct AirNoticeText {
    QString summary;  // "CO2 1,250 ppm"
    QString body;     // what to do about it
};

// The desktop notice's words, in English or Japanese.
AirNoticeText AirNoticeTextFor(const AirNotice& notice, bool japanese);

// One line for the journal when no desktop shows notices.
QString AirNoticeJournalText(const AirNotice& notice, const AirNoticeRules& rules);

}  // namespace co2
