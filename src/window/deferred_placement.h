#pragma once

#include <QSize>
#include <memory>

#include "settings/placed_window.h"

class QWidget;

namespace co2 {

class MonitorLayout;
class WidgetPlacement;

// The stored place of a window that is made only when first needed. Until
// then the place loaded from the settings is kept, brought onto the work
// areas as the window's own placement would, and given back for saving as
// it was kept. Once the window is made, the kept place is applied to it and
// the window's own placement takes over.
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

    QRect outerFrame() const override;
    void setOuterSize(int width, int height) override;
    void fitToWorkArea(int& top, int& left) override;
    void setTop(int top) override;
    void setLeft(int left) override;

private:
    const MonitorLayout& m_monitors;
    int m_top = 0;
    int m_left = 0;
    QSize m_size;
    bool m_loaded = false;
    std::unique_ptr<WidgetPlacement> m_placement;
};

}  // namespace co2
