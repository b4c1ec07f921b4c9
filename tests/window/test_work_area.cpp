#include <gtest/gtest.h>

#include <QWidget>

#include "window/work_area.h"

using namespace co2;

namespace co2 {
void PrintTo(const WindowPlace& p, std::ostream* os)
{
    *os << "top " << p.top << " left " << p.left;
}
}  // namespace co2

namespace {

// Two monitors side by side; each loses a 40-pixel panel at its bottom.
const Monitor Left{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
const Monitor Right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)};
const std::vector<Monitor> TwoMonitors{Left, Right};

struct NearestCase {
    const char* name;
    QRect window;
    std::vector<Monitor> monitors;
    QRect expected;
};
void PrintTo(const NearestCase& c, std::ostream* os)
{
    *os << c.name;
}

class NearestWorkAreaTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestWorkAreaTest, PicksTheMonitorThatHoldsMostOfTheWindowElseTheNearest)
{
    const NearestCase& c = GetParam();
    EXPECT_EQ(NearestWorkArea(c.window, c.monitors), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NearestWorkAreaTest,
    ::testing::Values(
        NearestCase{"inside_first", QRect(100, 100, 400, 300), TwoMonitors, Left.workArea},
        NearestCase{"inside_second", QRect(2000, 100, 400, 300), TwoMonitors, Right.workArea},
        // 100 pixels on the left monitor, 300 on the right one.
        NearestCase{"straddling_more_on_second", QRect(1820, 100, 400, 300), TwoMonitors, Right.workArea},
        // A panel does not count: the whole monitor decides.
        NearestCase{"on_the_first_monitors_panel", QRect(100, 1045, 200, 30), TwoMonitors, Left.workArea},
        NearestCase{"off_every_monitor_right", QRect(4000, 500, 400, 300), TwoMonitors, Right.workArea},
        NearestCase{"off_every_monitor_above_left", QRect(-900, -700, 400, 300), TwoMonitors, Left.workArea},
        NearestCase{"equal_overlap_goes_to_first", QRect(1720, 100, 400, 300), TwoMonitors, Left.workArea},
        NearestCase{"no_monitor_leaves_the_window", QRect(10, 20, 30, 40), {}, QRect(10, 20, 30, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// A message box is centred over its owner's frame, then kept in the work area
// of the owner's monitor: top, bottom, left, right.
struct BoxCase {
    const char* name;
    QRect owner;
    QSize box;
    WindowPlace expected;
};
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaceOverOwnerTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PlaceOverOwnerTest, CentresOverTheOwnerAndKeepsTheBoxInTheWorkArea)
{
    const BoxCase& c = GetParam();
    EXPECT_EQ(PlaceOverOwner(c.owner, c.box, NearestWorkArea(c.owner, TwoMonitors)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceOverOwnerTest,
    ::testing::Values(
        BoxCase{"owner_centred", QRect(100, 80, 400, 300), QSize(200, 100), {180, 200}},
        // (401 - 200) / 2 = 100 and (301 - 100) / 2 = 100: halves dropped.
        BoxCase{"odd_difference_truncates", QRect(100, 80, 401, 301), QSize(200, 100), {180, 200}},
        // (101 - 200) / 2 = -49, truncated toward zero, not -50.
        BoxCase{"owner_smaller_than_box", QRect(500, 500, 101, 51), QSize(200, 100), {476, 451}},
        BoxCase{"owner_partly_off_top_left", QRect(-300, -250, 400, 300), QSize(200, 100), {0, 0}},
        // Mostly on the left monitor, hanging over its panel and its right edge.
        BoxCase{"owner_partly_off_bottom_right", QRect(1700, 950, 400, 300), QSize(300, 120), {920, 1620}},
        // Owner mostly on the right monitor, box too wide for what is left.
        BoxCase{"owner_partly_off_second_monitor_right", QRect(3000, 400, 400, 300), QSize(300, 120), {490, 2900}},
        BoxCase{"owner_on_second_monitor", QRect(2200, 300, 600, 400), QSize(200, 100), {450, 2400}},
        // Taller than the work area: the bottom edge wins.
        BoxCase{"box_taller_than_work_area", QRect(100, 80, 400, 300), QSize(200, 1200), {-160, 200}},
        // Wider than the work area: the right edge wins.
        BoxCase{"box_wider_than_work_area", QRect(2000, 80, 400, 300), QSize(1400, 100), {180, 1800}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window's saved place kept in the work area it lands on: left, bottom,
// right, top; an unsaved top or left centres it where it is now.
struct FitCase {
    const char* name;
    QRect current;
    WindowPlace wanted;
    WindowPlace expected;
};
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitPlaceTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPlaceTest, KeepsTheWindowInTheWorkArea)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(FitPlaceToWorkArea(c.current, c.wanted, TwoMonitors), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitPlaceTest,
    ::testing::Values(FitCase{"saved_inside_stays", QRect(0, 0, 400, 300), {200, 300}, {200, 300}},
                      // (1040 - 301) / 2 = 369, (1920 - 401) / 2 = 759.
                      FitCase{"unsaved_top_centres", QRect(10, 10, 401, 301), {UnsavedPosition, 50}, {369, 759}},
                      FitCase{"unsaved_left_centres_on_the_monitor_it_is_on",
                              QRect(2000, 10, 400, 300),
                              {100, UnsavedPosition},
                              {342, 2360}},
                      FitCase{"saved_on_second_monitor_stays", QRect(0, 0, 400, 300), {500, 2500}, {500, 2500}},
                      FitCase{
                          "off_every_monitor_moves_to_the_nearest", QRect(0, 0, 400, 300), {2000, 5000}, {684, 2800}},
                      FitCase{"saved_above_the_top_moves_down", QRect(0, 0, 400, 300), {-120, 300}, {0, 300}},
                      // Larger than the work area: the top and right edges win.
                      FitCase{"larger_than_work_area", QRect(0, 0, 2000, 1200), {10, 10}, {0, -80}},
                      // A corrupt saved place must not overflow on its way to a monitor.
                      FitCase{"absurd_saved_place", QRect(0, 0, 400, 300), {2147483000, 2147483000}, {684, 2800}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorWorkAreaTest, JudgesAWindowByItsFrame)
{
    const FixedMonitorLayout layout(TwoMonitors);
    QWidget window;
    window.setGeometry(2100, 200, 300, 200);
    EXPECT_EQ(MonitorWorkArea(&window, layout), Right.workArea);

    int top = UnsavedPosition, left = 0;
    FitToWorkArea(&window, top, left, layout);
    EXPECT_EQ(top, (984 - 200) / 2);
    EXPECT_EQ(left, 1920 + (1280 - 300) / 2);
}

}  // namespace
