#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace co2 {

// A saved position that was never written: centre the window instead.
inline constexpr int UnsavedPosition = 2147483647;

// One monitor: its whole area and the part of it that panels and docks leave
// free (the work area). Both in the desktop's coordinates; a QRect's
// x() + width() is the exclusive right edge used in all the arithmetic here.
struct Monitor {
    QRect geometry;
    QRect workArea;
};

// Where the monitors are. The real one asks the window system at every call,
// since monitors come and go; tests give a fixed table.
class MonitorLayout {
public:
    virtual ~MonitorLayout() = default;
    virtual std::vector<Monitor> monitors() const = 0;
};

class ScreenMonitorLayout final : public MonitorLayout {
public:
    std::vector<Monitor> monitors() const override;
};

class FixedMonitorLayout final : public MonitorLayout {
public:
    explicit FixedMonitorLayout(std::vector<Monitor> monitors) : m_monitors(std::move(monitors)) {}
    std::vector<Monitor> monitors() const override { return m_monitors; }

private:
    std::vector<Monitor> m_monitors;
};

// The layout of the screens this program runs on.
const MonitorLayout& SystemMonitorLayout();

struct WindowPlace {
    int top = 0;
    int left = 0;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The work area of the monitor that holds the largest part of the rectangle,
// or of the nearest monitor when it lies on none. Ties go to the earlier
// monitor (the primary screen comes first). Without any monitor the
// rectangle itself is returned, so nothing gets moved.
QRect NearestWorkArea(const QRect& window, const std::vector<Monitor>& monitors);

// A message box centred over its owner's outer frame, then kept in the work
// area: top edge, bottom edge, left edge, right edge, in that order, so a box
// larger than the work area keeps its bottom and right edges inside.
WindowPlace PlaceOverOwner(const QRect& ownerFrame, const QSize& box, const QRect& workArea);

// A window at its wanted place kept in the work area of the monitor it lands
// on: left, bottom, right, top, in that order, so a window larger than the
// work area keeps its top and right edges inside. An unsaved top or left
// centres the window in the work area of the monitor it is on now.
WindowPlace FitPlaceToWorkArea(const QRect& currentFrame, WindowPlace wanted, const std::vector<Monitor>& monitors);

// An outer size read from the settings, kept within the largest work area,
// so that an edited or damaged file cannot ask for a window no monitor can
// show.
QSize SizeWithinWorkAreas(int width, int height, const std::vector<Monitor>& monitors);

// A window's outer size for a wanted place: cut to the work area it lands on
// when larger (an unsaved top or left lands where the frame is now).
QSize SizeOnLandingWorkArea(const QRect& currentFrame, WindowPlace wanted, const std::vector<Monitor>& monitors);

// The work area of the monitor a window is on (the main window when none is
// given), judged by its outer frame.
QRect MonitorWorkArea(const QWidget* window, const MonitorLayout& layout = SystemMonitorLayout());

// Corrects a wanted top and left for a window; the caller moves it there.
void FitToWorkArea(const QWidget* window, int& top, int& left, const MonitorLayout& layout = SystemMonitorLayout());

}  // namespace co2
