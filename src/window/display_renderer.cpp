#include "window/display_renderer.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>

#include "core/date_time_format.h"
#include "core/reading_state.h"

namespace co2 {

namespace {

const QString CelsiusSign = QStringLiteral("\u2103");
const QString FahrenheitSign = QStringLiteral("\u2109");

QColor fromColorRef(std::uint32_t bgr)
{
    // 0x00BBGGRR: red in the low byte.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A painter in the surface's standing state: black pen of width 1, solid
// white brush, and text drawn on an opaque white ground so that a text
// overwrites whatever an earlier, longer one left there.
class SurfacePainter {
public:
    SurfacePainter(QImage& surface, const QString& family) : m_painter(&surface), m_font(family)
    {
        m_painter.setPen(QPen(Qt::black, 1));
        m_painter.setBrush(Qt::white);
        m_painter.setBackgroundMode(Qt::OpaqueMode);
        m_painter.setBackground(Qt::white);
        // The lamp and its blank must cover exactly the same pixels: an
        // anti-aliased edge would leave a faint ring when the lamp is removed.
        m_painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // Point sizes become pixels through the surface's DPI, as on the screen.
    void setSize(int points)
    {
        m_font.setPointSize(points);
        m_painter.setFont(m_font);
    }

    int width(const QString& text) const { return m_painter.fontMetrics().horizontalAdvance(text); }

    // A text whose cell has its top-left corner at (x, y).
    void text(int x, int y, const QString& text)
    {
        m_painter.drawText(QPoint(x, y + m_painter.fontMetrics().ascent()), text);
    }

    // A text whose opaque ground goes on to the right edge of the surface.
    void textToEdge(int x, int y, const QString& text, int rightEdge)
    {
        this->text(x, y, text);
        const int end = x + width(text);
        if (end < rightEdge)
            m_painter.fillRect(end, y, rightEdge - end, m_painter.fontMetrics().height(), Qt::white);
    }

    // The disc filling the pixels of a box. Pen and brush have one colour,
    // so the fill alone is the disc: an aliased outline would add a pixel on
    // the right and bottom edges only.
    void disc(const QRect& box, const QColor& color)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(color);
        m_painter.drawEllipse(QRectF(box));
        m_painter.setPen(QPen(Qt::black, 1));
        m_painter.setBrush(Qt::white);
    }

    void fill(const QRect& area) { m_painter.fillRect(area, Qt::white); }

private:
    QPainter m_painter;
    QFont m_font;
};

// Blanks for the items that can be switched off, on a painter already open.
void blankTemperature(SurfacePainter& p, const DisplayRenderer& r)
{
    p.setSize(45);
    p.text(r.S(604), r.S(3), QString(12, QLatin1Char(' ')));
}

void blankTime(SurfacePainter& p, const DisplayRenderer& r)
{
    p.setSize(25);
    p.text(r.S(150), r.S(5), QString(19, QLatin1Char(' ')));
}

// The lamp's box, (660, 90) to (740, 170) with both far edges exclusive: a
// disc 80 pixels across at 96 DPI.
QRect lampBox(const DisplayRenderer& r)
{
    return QRect(r.S(660), r.S(90), r.S(740) - r.S(660), r.S(170) - r.S(90));
}

}  // namespace

DisplayRenderer::DisplayRenderer(const UserLocale& locale, QObject* parent) : QObject(parent), m_locale(locale)
{}

void DisplayRenderer::createSurface(int screenDpi)
{
    m_screenDpi = screenDpi > 0 ? screenDpi : 96;
    // Tahoma is the display face; Liberation Sans has nearly the same widths
    // where Tahoma is not installed.
    m_family = QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                  : QStringLiteral("Liberation Sans");
    m_surface = QImage(S(DesignWidth), S(DesignHeight), QImage::Format_RGB32);
    // The painter turns point sizes into pixels through these.
    const int dotsPerMeter = qRound(m_screenDpi / 0.0254);
    m_surface.setDotsPerMeterX(dotsPerMeter);
    m_surface.setDotsPerMeterY(dotsPerMeter);
    m_surface.fill(Qt::white);
    emit surfaceChanged();
}

int DisplayRenderer::S(int v) const
{
    const long long scaled = static_cast<long long>(v) * m_screenDpi;
    const long long rounded = (2 * std::llabs(scaled) + 96) / 192;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

void DisplayRenderer::DrawReading(const ReadingState& reading, const DisplaySwitches& switches)
{
    if (!hasSurface())
        return;
    {
        SurfacePainter p(m_surface, m_family);

        // The value and the unit first: their opaque grounds reach under the
        // label, the time, the temperature and the lamp, which come after.
        p.setSize(200);
        const int w1 = p.width(reading.Co2Text);
        p.text(S(10), S(3), reading.Co2Text + QStringLiteral("  "));
        // The unit moves with the value's width, and its four trailing blanks
        // do not always cover where it stood: after "1234" a placeholder
        // " ----" is narrower by more than they are wide. Its ground therefore
        // runs on to the right edge; only the unit lives in that band.
        p.setSize(74);
        p.textToEdge(w1 + S(18), S(174), QStringLiteral("ppm    "), m_surface.width());

        if (switches.DispTemp && !reading.TempText.isEmpty()) {
            p.setSize(45);
            if (switches.Celsius)
                p.text(S(604), 0, reading.TempText + CelsiusSign + QStringLiteral("  "));
            else
                p.text(S(610), 0, reading.TempText + FahrenheitSign + QStringLiteral("  "));
        } else {
            blankTemperature(p, *this);
        }

        if (switches.DispTime) {
            p.setSize(30);
            const QString time = reading.Co2Time.isValid()
                                     ? FormatDateTime(QStringLiteral("h:mm:ss"), reading.Co2Time, m_locale)
                                     : QString();
            p.text(S(150), S(5), time + QStringLiteral("  "));
        } else {
            blankTime(p, *this);
        }

        p.setSize(35);
        p.text(S(10), 0, QStringLiteral(" CO"));
        const int w2 = p.width(QStringLiteral(" CO"));
        p.setSize(25);
        p.text(w2 + S(12), S(14), QStringLiteral("2"));  // lowered: a subscript

        p.disc(lampBox(*this), switches.DispALM ? fromColorRef(reading.WarnColor) : QColor(Qt::white));
    }
    emit surfaceChanged();
    emit readingDrawn();
}

void DisplayRenderer::DrawWaitingScreen()
{
    if (!hasSurface())
        return;
    {
        SurfacePainter p(m_surface, m_family);
        p.fill(m_surface.rect());
        p.setSize(40);
        p.text(S(70), S(150), QStringLiteral("Waiting..."));
    }
    emit surfaceChanged();
}

void DisplayRenderer::BlankTime()
{
    if (!hasSurface())
        return;
    {
        SurfacePainter p(m_surface, m_family);
        blankTime(p, *this);
    }
    emit surfaceChanged();
}

void DisplayRenderer::BlankTemperature()
{
    if (!hasSurface())
        return;
    {
        SurfacePainter p(m_surface, m_family);
        blankTemperature(p, *this);
    }
    emit surfaceChanged();
}

void DisplayRenderer::BlankWarningLamp()
{
    if (!hasSurface())
        return;
    {
        SurfacePainter p(m_surface, m_family);
        p.disc(lampBox(*this), Qt::white);
    }
    emit surfaceChanged();
}

}  // namespace co2
