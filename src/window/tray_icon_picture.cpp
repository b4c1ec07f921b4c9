#include "window/tray_icon_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <map>

namespace co2 {

namespace {

// Below this size four digits would be too narrow to read.
inline constexpr int FullDigitsFrom = 32;
inline constexpr std::array<int, 6> IconSizes{16, 22, 24, 32, 48, 64};
// Smaller than this the digits are only a smudge; the text gets it anyway.
inline constexpr int SmallestPixels = 4;

QColor digitsColour(const QColor& background)
{
    // Relative luminance, roughly: yellow and aqua take black, red white.
    const double luminance = 0.299 * background.red() + 0.587 * background.green() + 0.114 * background.blue();
    return luminance > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

// Whether the text at this pixel size fits the square, less a pixel each side.
bool fitsAt(QFont& font, const QString& text, int pixels, double room)
{
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(text) <= room && metrics.capHeight() <= room;
}

}  // namespace

QString TrayIconText(std::optional<int> ppm, int size)
{
    if (!ppm)
        return QStringLiteral("\u2013");
    const int value = *ppm;
    if (value < 1000 || size >= FullDigitsFrom)
        return QString::number(value);
    if (value >= 10000)
        return QString::number(value / 1000) + QLatin1Char('k');
    return QStringLiteral("%1.%2k").arg(value / 1000).arg(value / 100 % 10);
}

// Every pixel size asked about is a face loaded and measured, so the search
// starts where the full size's measures, scaled, put it and steps a pixel at
// a time from there: the same answer as trying every size from the top, for
// two or three faces instead of dozens.
QFont TrayIconFont(const QString& text, int size)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    const double room = size - 2;
    font.setPixelSize(size);
    const QFontMetricsF full(font);
    const double width = full.horizontalAdvance(text);
    const double cap = full.capHeight();
    int pixels = size;
    if (width > room || cap > room)
        pixels = std::clamp(int(size * std::min(width > 0 ? room / width : 1.0, cap > 0 ? room / cap : 1.0)),
                            SmallestPixels, size);
    if (fitsAt(font, text, pixels, room)) {
        while (pixels < size && fitsAt(font, text, pixels + 1, room))
            ++pixels;
    } else {
        while (pixels > SmallestPixels && !fitsAt(font, text, pixels, room))
            --pixels;
    }
    font.setPixelSize(pixels);
    return font;
}

namespace {

// The picture in `side` pixels of the device, saying `text`.
QImage picture(std::optional<int> ppm, const QColor& lamp, const QString& text, int side, double devicePixelRatio)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QColor background = ppm ? lamp : TrayIconWaitingColor;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        const double radius = side / 6.0;
        square.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
        painter.fillPath(square, background);

        const QFont font = TrayIconFont(text, side);
        painter.setFont(font);
        painter.setPen(digitsColour(background));
        // Centred on the cap height, so the digits stand in the middle.
        const QFontMetricsF metrics(font);
        const double x = (side - metrics.horizontalAdvance(text)) / 2.0;
        const double baseline = (side + metrics.capHeight()) / 2.0;
        painter.drawText(QPointF(x, baseline), text);
    }
    // Set after drawing: the painter works in the device's pixels throughout.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

int deviceSide(int size, double devicePixelRatio)
{
    return std::max(1, qRound(size * devicePixelRatio));
}

// Draws the picture at a size only when a panel asks for it, once: a tray
// shows one size, and without a tray nothing is drawn at all. A tray on a
// scaled screen asks in the screen's own pixels, through scaledPixmap or by
// painting on a device with a pixel ratio; the picture is drawn in those
// pixels, not enlarged from a smaller one.
class TrayIconEngine final : public QIconEngine {
public:
    TrayIconEngine(std::optional<int> ppm, const QColor& lamp) : m_ppm(ppm), m_lamp(lamp) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Square: a panel's slot that is wider than high gets the icon
        // centred in it, not stretched.
        const int side = std::max(1, std::min(size.width(), size.height()));
        return {side, side};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in the device's pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const double ratio = scale > 0 ? scale : 1.0;
        const int side = std::max(1, std::min(size.width(), size.height()));
        const int onScreen = std::max(1, qRound(side / ratio));
        QPixmap& drawn = m_drawn[{side, onScreen}];
        if (drawn.isNull())
            drawn = QPixmap::fromImage(picture(m_ppm, m_lamp, TrayIconText(m_ppm, onScreen), side, ratio));
        return drawn;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const double ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QSize square = actualSize(rect.size(), mode, state);
        const QRect target(rect.x() + (rect.width() - square.width()) / 2,
                           rect.y() + (rect.height() - square.height()) / 2, square.width(), square.height());
        const int side = deviceSide(square.width(), ratio);
        painter->drawPixmap(target, scaledPixmap(QSize(side, side), mode, state, ratio));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : IconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }
    QIconEngine* clone() const override { return new TrayIconEngine(*this); }

private:
    std::optional<int> m_ppm;
    QColor m_lamp;
    // By the side in the device's pixels and the size on the screen.
    std::map<std::pair<int, int>, QPixmap> m_drawn;
};

}  // namespace

QImage TrayIconPicture(std::optional<int> ppm, const QColor& lamp, int size, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return picture(ppm, lamp, TrayIconText(ppm, size), deviceSide(size, ratio), ratio);
}

QIcon TrayIconFor(std::optional<int> ppm, const QColor& lamp)
{
    return QIcon(new TrayIconEngine(ppm, lamp));
}

}  // namespace co2
