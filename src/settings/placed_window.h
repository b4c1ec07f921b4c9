#pragma once

#include <QRect>
#include <functional>

namespace co2 {

// A top-level window whose place the settings keep: the main window or the
// logging window. The GUI implements it; loading works without one.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    virtual QRect outerFrame() const = 0;  // screen coordinates, outer size
    virtual void setOuterSize(int width, int height) = 0;
    // Centres the window on its screen's work area when top or left is
    // 2147483647, else keeps the wanted place inside the work area.
    virtual void fitToWorkArea(int& top, int& left) = 0;
    virtual void setTop(int top) = 0;
    virtual void setLeft(int left) = 0;
    // Loading gave the top, the left or both by default: right below the
    // main window as it stood then. A window manager may still frame the
    // main window, and its proportion be kept, after the load; the GUI
    // works those coordinates out again once it stands.
    virtual void placedBelowMain(bool top, bool left)
    {
        (void)top;
        (void)left;
    }
};

// The windows that loading and saving the settings touch. Every member may
// be absent (no GUI, or a window not yet made); its steps are then skipped.
struct SettingsWindows {
    PlacedWindow* main = nullptr;    // FormMain
    PlacedWindow* report = nullptr;  // FormReport
    // Apply the window state only: loading records Option.StayOnTop and
    // Option.NoTitle in the record itself before it calls these.
    std::function<void(bool)> SetStayOnTop;
    std::function<void(bool)> SetNoTitle;
    PlacedWindow* history = nullptr;  // the history chart
};

}  // namespace co2
