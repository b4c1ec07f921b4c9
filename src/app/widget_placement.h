#pragma once

#include "settings/placed_window.h"

class QWidget;

namespace co2 {

class MonitorLayout;

// A top-level widget as the settings place it: outer frame, work-area fit.
class WidgetPlacement final : public PlacedWindow {
public:
    WidgetPlacement(QWidget& window, const MonitorLayout& monitors) : m_window(window), m_monitors(monitors) {}

    QRect outerFrame() const override;
    void setOuterSize(int width, int height) override;
    void fitToWorkArea(int& top, int& left) override;
    void setTop(int top) override;
    void setLeft(int left) override;

private:
    QWidget& m_window;
    const MonitorLayout& m_monitors;
};

}  // namespace co2
