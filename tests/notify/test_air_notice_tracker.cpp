/*
 * Feeds made-up CO2 readings to a tracker and compares what it returns with the expected notice,
 * or with none. The tracker keeps state from one observe() to the next, so the readings of a
 * scenario form one sequence in time and only make sense in order. The clock is passed in as a
 * millisecond tick, which lets minutes go by without waiting. A separate table turns notices into
 * their display texts in both languages.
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
    // Empty means that the reading must pass in silence.
    std::optional<AirNotice> expected;
};

}  // namespace

TEST(AirNoticeTrackerTest, TellsCrossingsOnceWithMarginAndPause)
{
    // Levels 1000 and 1500 ppm, a margin of 50 and a pause of 10 minutes. With these, 951 is still
    // silent after a rise and 950 (1000 - 50) is told as fine again; a second rise to the same
    // level at minute 5 is held back and one at minute 10 is told.
    const AirNoticeRules rules{1000, 1500, 50, 10};
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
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
        // A new tracker for each scenario, so that no level or pause carries over from the one
        // before.
        AirNoticeTracker tracker;
        // Near the 32-bit wrap of the tick, which the pause must survive.
        const std::uint32_t start = 0xFFFFFFFFu - 3u * 60000u;
        for (const Step& step : s.steps) {
            const std::optional<AirNotice> told = tracker.observe(step.ppm, rules,
                                                                  start + std::uint32_t(step.minute) * 60000u);
            EXPECT_EQ(told, step.expected) << step.ppm << " ppm at minute " << step.minute;
        }
    }
}

TEST(AirNoticeTrackerTest, LevelsTypedTheWrongWayRoundCountInOrder)
{
    AirNoticeTracker tracker;
    // The higher level comes first here. 1200 must still count as level 1, being above the lower
    // of the two values.
    const AirNoticeRules rules{1500, 1000, 50, 10};
    EXPECT_EQ(tracker.observe(1200, rules, 0), (AirNotice{K::AboveLevel1, 1200}));
    // One millisecond after the first notice, yet told, because it is a different level.
    EXPECT_EQ(tracker.observe(1600, rules, 1), (AirNotice{K::AboveLevel2, 1600}));
}

TEST(AirNoticeTextsTest, SummaryGroupsThousandsInBothLanguages)
{
    struct Case {
        AirNotice notice;
        bool japanese;
        const char* summary;
        const char* body;
    };
    const Case cases[] = {
        {{K::AboveLevel1, 1250}, false, "CO2 1,250 ppm", "Time to air the room"},
        {{K::AboveLevel2, 1800}, true, "CO2 1,800 ppm", "換気してください"},
        {{K::FineAgain, 940}, false, "CO2 940 ppm", "Air is fine again"},
        {{K::FineAgain, 940}, true, "CO2 940 ppm", "空気はきれいに戻りました"},
    };
    for (const Case& c : cases) {
        const AirNoticeText text = AirNoticeTextFor(c.notice, c.japanese);
        // The expected texts hold UTF-8 bytes, so they are decoded before the comparison; 940
        // shows that no separator appears below one thousand.
        EXPECT_EQ(text.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(text.body, QString::fromUtf8(c.body));
    }
}
