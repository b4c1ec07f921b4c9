#include "window/display_view.h"

#include <QPainter>

namespace co2 {

DisplayView::DisplayView(const UserLocale& locale, QWidget* parent) : QWidget(parent), m_renderer(locale)
{
    setObjectName(QStringLiteral("Image1"));
    // Every pixel is painted from the surface: no background to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_renderer, &DisplayRenderer::surfaceChanged, this, qOverload<>(&QWidget::update));
}

QSize DisplayView::sizeHint() const
{
    return {DisplayRenderer::DesignWidth, DisplayRenderer::DesignHeight};
}

void DisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_renderer.hasSurface()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // Large digits scaled by a non-integer factor look ragged without
    // filtering.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_renderer.surface());
}

}  // namespace co2
