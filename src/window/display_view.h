#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "window/display_renderer.h"

namespace co2 {

class UserLocale;

// Image1: the main window's central widget. It owns the display surface and
// shows it stretched over its whole client area; the main window keeps that
// area in the surface's proportion. Only the parts of the surface that
// changed are repainted.
class DisplayView final : public QWidget {
    Q_OBJECT

public:
    explicit DisplayView(const UserLocale& locale, QWidget* parent = nullptr);

    DisplayRenderer& renderer() { return m_renderer; }
    const DisplayRenderer& renderer() const { return m_renderer; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void surfaceChanged(const QRegion& area);
    // The widget's area, in its own coordinates, that shows a part of the surface.
    QRect shownArea(const QRect& surfaceArea) const;
    bool stretched() const;
    void refreshScaled();

    DisplayRenderer m_renderer;
    // The surface stretched to the widget's size in device pixels, made
    // again where the surface changed since the last paint.
    QImage m_scaled;
    QRegion m_scaledStale;
};

}  // namespace co2
