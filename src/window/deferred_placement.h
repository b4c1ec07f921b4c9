#pragma once

#include <QSize>
#include <memory>

#include "settings/placed_window.h"

class QWidget;

namespace co2 {

class MonitorLayout;
class WidgetPlacement;

// The stored place of a window that is made only when first needed. Until
// then the place loaded from the settings is kept as it was read and given
// back for saving unchanged: a window never opened leaves its keys as they
// were, even where the screens of this start could not show it (another
// scale factor, a monitor unplugged). Once the window is made, the kept
// place is applied to it, brought onto the work areas, and the window's own
// placement takes over.
class DeferredPlacement final : public PlacedWindow {
public:
    // `madeSize`: the outer size the window is made with.
    DeferredPlacement(QSize madeSize, const MonitorLayout& monitors);
    ~DeferredPlacement() override;

    // The window is made: it takes the kept place.
    void attach(QWidget& window);
    // The window is going: nothing is placed any more.
    void detach();
    // The made window's placement; none before.
    WidgetPlacement* placement() const { return m_placement.get(); }

    // The window above now stands where it stays: the coordinates that
    // loading gave by default below it are worked out again from its frame.
    void placeBelow(const QRect& aboveFrame);

    QRect outerFrame() const override;
    void setOuterSize(int width, int height) override;
    void fitToWorkArea(int& top, int& left) override;
    void setTop(int top) override;
    void setLeft(int left) override;
    void placedBelowMain(bool top, bool left) override;

private:
    void place(int top, int left);

    const MonitorLayout& m_monitors;
    int m_top = 0;
    int m_left = 0;
    QSize m_size;
    bool m_loaded = false;
    // Which coordinates follow the window above once its frame is final.
    bool m_topBelow = false;
    bool m_leftBelow = false;
    std::unique_ptr<WidgetPlacement> m_placement;
};

}  // namespace co2
