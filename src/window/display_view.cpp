#include "window/display_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace co2 {

DisplayView::DisplayView(const UserLocale& locale, QWidget* parent) : QWidget(parent), m_renderer(locale)
{
    setObjectName(QStringLiteral("Image1"));
    // Every pixel is painted from the surface: no background to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_renderer, &DisplayRenderer::surfaceChanged, this, &DisplayView::surfaceChanged);
}

QSize DisplayView::sizeHint() const
{
    return {DisplayRenderer::DesignWidth, DisplayRenderer::DesignHeight};
}

void DisplayView::surfaceChanged(const QRegion& area)
{
    m_scaledStale += area;
    QRegion shown;
    for (const QRect& r : area)
        shown += shownArea(r);
    update(shown);
}

QRect DisplayView::shownArea(const QRect& surfaceArea) const
{
    const QSize s = m_renderer.surface().size();
    if (s.isEmpty())
        return rect();
    const qreal sx = qreal(width()) / s.width();
    const qreal sy = qreal(height()) / s.height();
    const QRectF mapped(surfaceArea.x() * sx, surfaceArea.y() * sy, surfaceArea.width() * sx,
                        surfaceArea.height() * sy);
    // Smooth scaling blends each pixel with its neighbours: the border
    // around a changed part changes too.
    return mapped.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

bool DisplayView::stretched() const
{
    return m_renderer.surface().size() != (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void DisplayView::resizeEvent(QResizeEvent* event)
{
    m_scaled = QImage();
    QWidget::resizeEvent(event);
}

namespace {

// Each part on its own: through a rectangular clip the raster engine copies
// or scales only that part, where a clip of several rectangles makes it walk
// every line of the whole picture. At a fractional pixel ratio a part's edges
// fall between device pixels: a pixel more on each side makes sure the
// device pixels the toolkit repaints are all drawn; the rest is clipped away.
template <typename Draw>
void drawEachPart(QPainter& painter, const QRegion& area, qreal ratio, Draw&& draw)
{
    const int margin = ratio == qreal(int(ratio)) ? 0 : 1;
    for (const QRect& part : area) {
        painter.setClipRect(part.adjusted(-margin, -margin, margin, margin));
        draw();
    }
}

}  // namespace

void DisplayView::refreshScaled()
{
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    QRegion area;
    if (m_scaled.size() != device || m_scaled.devicePixelRatio() != ratio) {
        m_scaled = QImage(device, QImage::Format_RGB32);
        m_scaled.setDevicePixelRatio(ratio);
        area = rect();
    } else {
        for (const QRect& r : m_scaledStale)
            area += shownArea(r);
    }
    m_scaledStale = QRegion();
    if (area.isEmpty())
        return;
    QPainter painter(&m_scaled);
    // Large digits scaled by a non-integer factor look ragged without
    // filtering.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawEachPart(painter, area, ratio, [&] { painter.drawImage(rect(), m_renderer.surface()); });
}

void DisplayView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_renderer.hasSurface()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (!stretched()) {
        m_scaledStale = QRegion();
        drawEachPart(painter, event->region(), ratio, [&] { painter.drawImage(rect(), m_renderer.surface()); });
        return;
    }
    // Scaling the whole surface at every paint would cost far more than the
    // parts that changed.
    refreshScaled();
    drawEachPart(painter, event->region(), ratio, [&] { painter.drawImage(QPoint(0, 0), m_scaled); });
}

}  // namespace co2
