#pragma once

#include <QWidget>

#include "window/display_renderer.h"

namespace co2 {

class UserLocale;

// Image1: the main window's central widget. It owns the display surface and
// shows it stretched over its whole client area; the main window keeps that
// area in the surface's proportion.
class DisplayView final : public QWidget {
    Q_OBJECT

public:
    explicit DisplayView(const UserLocale& locale, QWidget* parent = nullptr);

    DisplayRenderer& renderer() { return m_renderer; }
    const DisplayRenderer& renderer() const { return m_renderer; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayRenderer m_renderer;
};

}  // namespace co2
