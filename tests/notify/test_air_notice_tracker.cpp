/*
 * Checks which CO2 readings become a notice and what its text says. Two tests feed tables of
 * readings in time order to an AirNoticeTracker and compare each answer, where an empty optional
 * means nothing is told. The tracker remembers what it told, so each scenario starts with a new
 * one. The first test derives the band from the ppm value through BandOf, the second hands in band
 * and value separately. The last test turns notices into summary and body.
 */
#include <gtest/gtest.h>

#include <vector>

#include "notify/air_notice_texts.h"
#include "notify/air_notice_tracker.h"

using namespace co2;

namespace {

using K = AirNoticeKind;

struct Step {
    int ppm;
    int minute;  // since the first reading
    std::optional<AirNotice> expected;
};

}  // namespace

TEST(AirNoticeTrackerTest, TellsCrossingsOnceWithMarginAndPause)
{
    // Levels 1000 and 1500 ppm, a margin of 50 ppm and a pause of 10 minutes. The way back from
    // level 1 is told at 1000 - 50 = 950, so 951 is still silent.
    const AirNoticeRules rules{{1000, 1500}, 50, 10};
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    // The pause runs from the last notice of the same level: after one at minute 0, a rise at
    // minute 5 is silent and one at minute 10 is told, though the air was fine again only at
    // minute 1. In the per-level case 1300 is below 1500 - 50 = 1450, so 1600 at minute 4 is a new
    // rise, silent because level 2 was told at minute 2.
    const Scenario scenarios[] = {
        {"rise to level 1, then level 2, then back",
         {{900, 0, {}},
          {1001, 1, AirNotice{K::AboveLevel1, 1001}},
          {1200, 2, {}},
          {1501, 3, AirNotice{K::AboveLevel2, 1501}},
          {1400, 4, {}},
          {1000, 5, {}},
          {951, 6, {}},
          {950, 7, AirNotice{K::FineAgain, 950}}}},
        {"hovering at level 1 tells nothing more",
         {{1010, 0, AirNotice{K::AboveLevel1, 1010}}, {995, 1, {}}, {1005, 2, {}}, {990, 3, {}}, {1020, 4, {}}}},
        {"hovering at level 2 stays at level 2",
         {{1510, 0, AirNotice{K::AboveLevel2, 1510}}, {1490, 1, {}}, {1505, 2, {}}, {1451, 3, {}}, {1520, 4, {}}}},
        {"a straight jump past both levels is one notice",
         {{600, 0, {}}, {1600, 1, AirNotice{K::AboveLevel2, 1600}}, {600, 2, AirNotice{K::FineAgain, 600}}}},
        {"the pause holds back a second rise of the same level, and its way back",
         {{1100, 0, AirNotice{K::AboveLevel1, 1100}},
          {900, 1, AirNotice{K::FineAgain, 900}},
          {1100, 5, {}},
          {900, 6, {}},
          {1100, 10, AirNotice{K::AboveLevel1, 1100}}}},
        {"the pause is per level",
         {{1100, 0, AirNotice{K::AboveLevel1, 1100}},
          {900, 1, AirNotice{K::FineAgain, 900}},
          {1600, 2, AirNotice{K::AboveLevel2, 1600}},
          {1300, 3, {}},
          {1600, 4, {}}}},
        {"the first reading already above a level is told", {{1300, 0, AirNotice{K::AboveLevel1, 1300}}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        AirNoticeTracker tracker;
        // Near the 32-bit wrap of the tick, which the pause must survive.
        const std::uint32_t start = 0xFFFFFFFFu - 3u * 60000u;
        for (const Step& step : s.steps) {
            // Minute 3 lands exactly on 0xFFFFFFFF and minute 4 on 59999, so elapsed time comes
            // out right only with unsigned subtraction.
            const std::optional<AirNotice> told = tracker.observe(BandOf(step.ppm, rules.levels), step.ppm, rules,
                                                                  start + std::uint32_t(step.minute) * 60000u);
            EXPECT_EQ(told, step.expected) << step.ppm << " ppm at minute " << step.minute;
        }
    }
}

// The band is the reading's, as its lamp shows it; the value only decides
// when the air is clearly back below a level.
TEST(AirNoticeTrackerTest, FollowsTheBandOfTheReading)
{
    struct Reading {
        AlarmBand reached;
        int ppm;
        std::optional<AirNotice> expected;
    };
    struct Scenario {
        const char* name;
        AirNoticeRules rules;
        std::vector<Reading> readings;
    };
    // With a margin of 0 the level itself is low enough for the way back; with 50, a Fine band at
    // 1000 stays silent until 950. The last case sets both levels to the smallest int, where level
    // minus margin no longer fits in an int.
    const Scenario scenarios[] = {
        // A corrected 1000.4 is shown as 1000 and lights the level-1 lamp;
        // 999.6 is shown as 1000 too, with the lamp back at level 0.
        {"a value shown at the level but above it, without a margin",
         {{1000, 1500}, 0, 10},
         {{AlarmBand::AboveLevel1, 1000, AirNotice{K::AboveLevel1, 1000}},
          {AlarmBand::AboveLevel1, 1000, {}},
          {AlarmBand::Fine, 1000, AirNotice{K::FineAgain, 1000}}}},
        {"a value shown at the level but above it, with a margin",
         {{1000, 1500}, 50, 10},
         {{AlarmBand::AboveLevel1, 1000, AirNotice{K::AboveLevel1, 1000}},
          {AlarmBand::Fine, 1000, {}},
          {AlarmBand::Fine, 950, AirNotice{K::FineAgain, 950}}}},
        {"levels at the foot of the range",
         {{-2147483647 - 1, -2147483647 - 1}, 50, 10},
         {{AlarmBand::AboveLevel2, 400, AirNotice{K::AboveLevel2, 400}}, {AlarmBand::AboveLevel2, 0, {}}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        AirNoticeTracker tracker;
        // Readings are one minute apart, so each scenario ends well within its pause of 10
        // minutes.
        std::uint32_t minute = 0;
        for (const Reading& r : s.readings) {
            EXPECT_EQ(tracker.observe(r.reached, r.ppm, s.rules, minute * 60000u), r.expected) << r.ppm << " ppm";
            ++minute;
        }
    }
}

TEST(AirNoticeTextsTest, SummaryGroupsThousandsInBothLanguages)
{
    struct Case {
        AirNotice notice;
        bool japanese;
        const char* summary;
        const char* body;
    };
    // 940 has no thousands to group and must stay without a comma.
    const Case cases[] = {
        {{K::AboveLevel1, 1250}, false, "CO2 1,250 ppm", "Time to air the room"},
        {{K::AboveLevel2, 1800}, true, "CO2 1,800 ppm", "換気してください"},
        {{K::FineAgain, 940}, false, "CO2 940 ppm", "Air is fine again"},
        {{K::FineAgain, 940}, true, "CO2 940 ppm", "空気はきれいに戻りました"},
    };
    for (const Case& c : cases) {
        const AirNoticeText text = AirNoticeTextFor(c.notice, c.japanese);
        EXPECT_EQ(text.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(text.body, QString::fromUtf8(c.body));
    }
}
