#include "window/display_renderer.h"

#include <QCache>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/color_ref.h"
#include "core/date_pattern.h"
#include "core/reading_state.h"

namespace co2 {
// What tells one kept text image from another.
struct KeptKey {
    QString family;
    int dpi = 0;
    int points = 0;
    int subpixel = 0;
    QString text;
    QRect image;  // relative to the text's cell
    bool operator==(const KeptKey&) const = default;
};

size_t qHash(const KeptKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.dpi, k.points, k.subpixel, k.text, k.image.x(), k.image.y(), k.image.width(),
                      k.image.height());
}

// A kept text's image, and the part of it that is opaque: that part is
// copied onto the surface, which costs far less than blending it.
struct KeptText {
    QImage image;
    // Where the image stands in the item's image box: a value's piece keeps
    // only the part that is not white.
    QPoint offset;
    QRect opaque;
    // Round it, the ink that reaches out of the ground: a box each side, in
    // which alone the rest of the image is not transparent.
    std::array<QRect, 4> blended;
};

namespace {

const QString CelsiusSign = QStringLiteral("\u2103");
const QString FahrenheitSign = QStringLiteral("\u2109");

// From this many pixels up the raster engine fills glyph outlines instead of
// taking glyphs from its cache: the slow texts, and ones antialiased in grey
// only, so an image drawn once matches drawing them again.
constexpr int OutlinePixelSize = 64;

// The measurements kept for texts drawn before; the time alone brings a new
// text every second, so the store is emptied now and then.
constexpr int MaxMeasures = 512;

// The large texts' images, each at its extent's size: ground and ink,
// transparent where the text leaves the surface as it was. Costs are in KiB.
// A value's image is some hundreds of KiB, and a real sensor's value wanders
// over hundreds of numbers in a day, so the store holds the last dozen or so
// values and the small texts, not every value seen. Shared, so that every renderer
// shows one text with the same pixels: the raster engine's drawings of a
// large text can differ by a few grey levels at the glyph edges.
QCache<KeptKey, KeptText>& keptImages()
{
    static QCache<KeptKey, KeptText> images(8 * 1024);
    return images;
}

bool opaque(const QImage& image, const QRect& area)
{
    if (area.isEmpty() || !image.rect().contains(area))
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// The largest box round `area` that is all opaque, or none if `area` is not.
QRect grownOpaque(const QImage& image, QRect area)
{
    if (!opaque(image, area))
        return {};
    // Each step looks only at the row or column it would add: the box
    // already found is opaque, so checking it again would make the search
    // cost the area times the perimeter for every new text's image.
    for (bool grown = true; grown;) {
        grown = false;
        const QRect left(area.left() - 1, area.top(), 1, area.height());
        if (opaque(image, left)) {
            area.setLeft(area.left() - 1);
            grown = true;
        }
        const QRect top(area.left(), area.top() - 1, area.width(), 1);
        if (opaque(image, top)) {
            area.setTop(area.top() - 1);
            grown = true;
        }
        const QRect right(area.right() + 1, area.top(), 1, area.height());
        if (opaque(image, right)) {
            area.setRight(area.right() + 1);
            grown = true;
        }
        const QRect bottom(area.left(), area.bottom() + 1, area.width(), 1);
        if (opaque(image, bottom)) {
            area.setBottom(area.bottom() + 1);
            grown = true;
        }
    }
    return area;
}

// The bounding box of the pixels in `area` that are not transparent.
QRect inkBounds(const QImage& image, const QRect& area)
{
    QRect ink;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qAlpha(line[x]) != 0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// The bounding box of the pixels that are neither transparent nor white.
QRect notWhiteBounds(const QImage& image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0 && line[x] != 0xFFFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A painter in the surface's standing state: black pen of width 1, solid
// white brush, and text drawn on an opaque white ground so that a text
// overwrites whatever an earlier, longer one left there.
void standingState(QPainter& painter)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    // The lamp and its blank must cover exactly the same pixels: an
    // anti-aliased edge would leave a faint ring when the lamp is removed.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

DisplayRenderer::DisplayRenderer(const UserLocale& locale, QObject* parent) : QObject(parent), m_locale(locale)
{}

DisplayRenderer::~DisplayRenderer() = default;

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
    m_items.clear();
    m_shownReading.reset();
    m_fonts.clear();
    m_measures.clear();
    m_pieces.clear();
    m_places.clear();
    emit surfaceChanged(QRegion(m_surface.rect()));
}

int DisplayRenderer::S(int v) const
{
    const long long scaled = static_cast<long long>(v) * m_screenDpi;
    const long long rounded = (2 * std::llabs(scaled) + 96) / 192;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

const QFont& DisplayRenderer::font(int points)
{
    auto it = m_fonts.find(points);
    if (it == m_fonts.end()) {
        QFont f(m_family);
        // Point sizes become pixels through the surface's DPI, as on the screen.
        f.setPointSize(points);
        it = m_fonts.emplace(points, f).first;
    }
    return it->second;
}

const DisplayRenderer::Measure& DisplayRenderer::measure(int points, const QString& text)
{
    const std::pair<int, QString> key(points, text);
    auto it = m_measures.constFind(key);
    if (it != m_measures.constEnd())
        return *it;
    if (m_measures.size() >= MaxMeasures)
        m_measures.clear();
    const QFontMetrics metrics(font(points), &m_surface);
    // The whole-pixel advance rounds the exact one, as QFontMetrics does.
    const int advance64 = qRound(QFontMetricsF(font(points), &m_surface).horizontalAdvance(text) * 64);
    const int advance = (advance64 + 32) >> 6;
    // The opaque ground covers the advance and the line's height; the ink may
    // reach out of it. The margin is for rounding, and for glyphs taken from
    // another face (the degree signs), whose ground and ink follow that
    // face's own measures.
    const QRect cell(0, 0, advance, metrics.height());
    const QRect ink = metrics.boundingRect(text).translated(0, metrics.ascent());
    const bool ownFace = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const int margin = ownFace ? 2 : std::max(2, metrics.height() / 8);
    return *m_measures.insert(
        key, Measure{advance, advance64, metrics.height(), (cell | ink).adjusted(-margin, -margin, margin, margin)});
}

const std::vector<int>& DisplayRenderer::places(int points, const QString& text)
{
    const std::pair<int, QString> key(points, text);
    auto it = m_places.constFind(key);
    if (it != m_places.constEnd())
        return *it;
    if (m_places.size() >= MaxMeasures)
        m_places.clear();
    std::vector<int>& x64 = *m_places.insert(key, {});
    QTextLayout layout(text, font(points), &m_surface);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    x64.reserve(std::size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character drawn as other than one glyph of its own is not placed.
        const QList<QGlyphRun> runs = layout.glyphRuns(int(i), 1);
        if (runs.size() != 1 || runs.front().positions().size() != 1) {
            x64.clear();
            return x64;
        }
        x64.push_back(qRound(runs.front().positions().front().x() * 64));
    }
    x64.push_back(measure(points, text).advance64);
    return x64;
}

// Drawn whole, the value's ground is one box and its ink one outline whose
// edge pixels blend the glyphs that share them; a kerned pair ("11") puts
// the ink of one character over the next one's place. So each piece is the
// columns between two characters' places, drawn from the characters whose
// ink reaches them, at the places the whole text gives them. A neighbour
// whose ink stays out of the piece's columns is drawn as a blank, which
// grounds the piece's edge as the neighbour would: the digits' pieces are
// shared by every value that has them with the same ink round them.
const std::vector<DisplayRenderer::ValuePiece>& DisplayRenderer::valuePieces(int points, const QString& value)
{
    const std::pair<int, QString> key(points, value);
    auto it = m_pieces.constFind(key);
    if (it != m_pieces.constEnd())
        return *it;
    if (m_pieces.size() >= MaxMeasures)
        m_pieces.clear();
    std::vector<ValuePiece>& pieces = *m_pieces.insert(key, {});
    const std::vector<int> x64 = places(points, value);  // a copy: the store may be emptied below
    const auto n = std::ptrdiff_t(value.size());
    if (n == 0 || std::ptrdiff_t(x64.size()) != n + 1)
        return pieces;
    // Each character's ink, as columns from the value's start: a pixel more
    // each side for the blended edge.
    const QFontMetricsF metrics(font(points), &m_surface);
    std::vector<std::pair<int, int>> ink(std::size_t(n), {0, 0});
    int leftmost = 0;
    int rightmost = (x64[std::size_t(n)] + 63) >> 6;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        const QRectF glyph = metrics.boundingRect(value[j]);
        if (glyph.isEmpty())
            continue;
        const double x = x64[std::size_t(j)] / 64.0;
        ink[std::size_t(j)] = {int(std::floor(x + glyph.left())) - 1, int(std::ceil(x + glyph.right())) + 1};
        leftmost = std::min(leftmost, ink[std::size_t(j)].first);
        rightmost = std::max(rightmost, ink[std::size_t(j)].second);
    }
    // The columns: from each character's place on, the first and the last
    // reaching out to all ink.
    std::vector<int> edge(std::size_t(n + 1));
    edge[0] = leftmost - 2;
    for (std::ptrdiff_t i = 1; i < n; ++i)
        edge[std::size_t(i)] = x64[std::size_t(i)] >> 6;
    edge[std::size_t(n)] = rightmost + 2;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (edge[std::size_t(i + 1)] <= edge[std::size_t(i)])
            return pieces;

    std::vector<ValuePiece> cut;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const int left = edge[std::size_t(i)], right = edge[std::size_t(i + 1)];
        const auto reaches = [&](std::ptrdiff_t j) {
            const auto& [from, to] = ink[std::size_t(j)];
            return from < to && from < right && to > left;
        };
        // The characters to draw: those that reach in, and those between,
        // with a neighbour each side where there is one.
        std::ptrdiff_t first = i > 0 ? i - 1 : i, last = i + 1 < n ? i + 1 : i;
        for (std::ptrdiff_t j = 0; j < n; ++j) {
            if (j != i && reaches(j)) {
                first = std::min(first, j);
                last = std::max(last, j);
            }
        }
        QString text = value.mid(first, last - first + 1);
        for (std::ptrdiff_t j : {first, last})
            if (j != i && !reaches(j))
                text[j - first] = QLatin1Char(' ');
        // The piece's text must put every character it draws for its ink
        // where the whole text does, and ground all its columns.
        const std::vector<int>& own = places(points, text);
        if (own.size() != std::size_t(text.size()) + 1)
            return pieces;
        const int start64 = x64[std::size_t(i)] - own[std::size_t(i - first)];
        for (std::ptrdiff_t j = first; j <= last; ++j)
            if ((j == i || reaches(j)) && start64 + own[std::size_t(j - first)] != x64[std::size_t(j)])
                return pieces;
        const bool groundedLeft = i == 0 ? start64 == 0 : start64 <= left * 64 - 32;
        const bool groundedRight = i + 1 == n ? start64 + own.back() == x64.back()
                                              : start64 + own.back() >= right * 64 + 32;
        if (!groundedLeft || !groundedRight)
            return pieces;
        cut.push_back(ValuePiece{text, start64, left, right});
    }
    pieces = std::move(cut);
    return pieces;
}

bool DisplayRenderer::keptAt(int points) const
{
    return qRound(points * m_screenDpi / 72.0) >= OutlinePixelSize;
}

DisplayRenderer::Item DisplayRenderer::text(Slot slot, int points, QPoint at, const QString& text)
{
    Item item;
    item.slot = slot;
    item.points = points;
    item.text = text;
    item.at = at;
    item.kept = keptAt(points);
    item.image = measure(points, text).extent.translated(at);
    item.extent = item.image & m_surface.rect();
    return item;
}

void DisplayRenderer::addValue(std::vector<Item>& items, const QString& value)
{
    const QPoint at(S(10), S(3));
    const std::vector<ValuePiece>* cut = keptAt(200) ? &valuePieces(200, value) : nullptr;
    if (!cut || cut->empty()) {
        items.push_back(text(Slot::Value, 200, at, value));
        return;
    }
    const std::vector<ValuePiece>& pieces = *cut;
    // One item a piece: a new value repaints only the pieces that changed,
    // each drawn once per process.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ValuePiece& piece = pieces[i];
        const int x64 = at.x() * 64 + piece.start64;
        Item item = text(Slot::Value, 200, {x64 >> 6, at.y()}, piece.text);
        item.index = int(i);
        item.subpixel = x64 & 63;
        item.image.setLeft(at.x() + piece.left);
        item.image.setRight(at.x() + piece.right - 1);
        item.extent = item.image & m_surface.rect();
        items.push_back(std::move(item));
    }
}

DisplayRenderer::Item DisplayRenderer::fill(Slot slot, const QRect& area) const
{
    Item item;
    item.slot = slot;
    item.kind = Item::Kind::Fill;
    item.area = area;
    item.extent = area & m_surface.rect();
    return item;
}

// The lamp's box, (660, 90) to (740, 170) with both far edges exclusive: a
// disc 80 pixels across at 96 DPI.
DisplayRenderer::Item DisplayRenderer::disc(const QColor& color) const
{
    Item item;
    item.slot = Slot::Lamp;
    item.kind = Item::Kind::Disc;
    item.area = QRect(S(660), S(90), S(740) - S(660), S(170) - S(90));
    item.color = color;
    item.extent = item.area;
    return item;
}

void DisplayRenderer::DrawReading(const ReadingState& reading, const DisplaySwitches& switches)
{
    if (!hasSurface())
        return;
    ShownReading shown{reading.Co2Text, reading.TempText, reading.HumidityText, QString(), reading.WarnColor, switches};
    if (switches.DispTime && reading.Co2Time.isValid())
        shown.timeText = m_timePattern.format(reading.Co2Time, m_locale);
    if (m_shownReading == shown) {
        emit readingDrawn();
        return;
    }
    std::vector<Item> items;
    items.reserve(8);

    // The value and the unit first: their opaque grounds reach under the
    // label, the time, the temperature and the lamp, which come after.
    addValue(items, reading.Co2Text + QStringLiteral("  "));
    const int w1 = measure(200, reading.Co2Text).advance;
    // The unit moves with the value's width, and its four trailing blanks
    // do not always cover where it stood: after "1234" a placeholder
    // " ----" is narrower by more than they are wide. Its ground therefore
    // runs on to the right edge; only the unit lives in that band.
    const QString unit = QStringLiteral("ppm    ");
    const QPoint unitAt(w1 + S(18), S(174));
    items.push_back(text(Slot::Unit, 74, unitAt, unit));
    const int unitEnd = unitAt.x() + measure(74, unit).advance;
    if (unitEnd < m_surface.width()) {
        const int height = measure(74, unit).height;
        items.push_back(fill(Slot::UnitGround, QRect(unitEnd, unitAt.y(), m_surface.width() - unitEnd, height)));
    }

    if (switches.DispTemp && !reading.TempText.isEmpty()) {
        if (switches.Celsius)
            items.push_back(
                text(Slot::Temperature, 45, {S(604), 0}, reading.TempText + CelsiusSign + QStringLiteral("  ")));
        else
            items.push_back(
                text(Slot::Temperature, 45, {S(610), 0}, reading.TempText + FahrenheitSign + QStringLiteral("  ")));
    } else {
        items.push_back(text(Slot::Temperature, 45, {S(604), S(3)}, QString(12, QLatin1Char(' '))));
    }
    // Between the time and the temperature, at the time's size, so that its
    // ground stays above the value's digits. While none is known there is
    // no item at all: the picture is the one of the model without humidity.
    if (switches.DispHumid && !reading.HumidityText.isEmpty())
        items.push_back(text(Slot::Humidity, 30, {S(420), S(5)}, reading.HumidityText + QStringLiteral(" %")));

    if (switches.DispTime) {
        items.push_back(text(Slot::Time, 30, {S(150), S(5)}, shown.timeText + QStringLiteral("  ")));
    } else {
        items.push_back(text(Slot::Time, 25, {S(150), S(5)}, QString(19, QLatin1Char(' '))));
    }

    const QString label = QStringLiteral(" CO");
    items.push_back(text(Slot::Label, 35, {S(10), 0}, label));
    // Lowered: a subscript.
    items.push_back(text(Slot::Subscript, 25, {measure(35, label).advance + S(12), S(14)}, QStringLiteral("2")));

    items.push_back(disc(switches.DispALM ? QColor::fromRgb(RgbFromColorRef(reading.WarnColor)) : QColor(Qt::white)));

    show(std::move(items));
    m_shownReading = std::move(shown);
    emit readingDrawn();
}

void DisplayRenderer::DrawWaitingScreen(const QString& reason)
{
    if (!hasSurface())
        return;
    // Nothing but the text on white.
    std::vector<Item> items{text(Slot::Waiting, 40, {S(70), S(150)}, QStringLiteral("Waiting..."))};
    if (!reason.isEmpty())
        items.push_back(text(Slot::WaitingReason, 14, {S(74), S(225)}, reason));
    show(std::move(items));
}

void DisplayRenderer::BlankTime()
{
    if (hasSurface())
        setItem(text(Slot::Time, 25, {S(150), S(5)}, QString(19, QLatin1Char(' '))));
}

void DisplayRenderer::BlankTemperature()
{
    if (hasSurface())
        setItem(text(Slot::Temperature, 45, {S(604), S(3)}, QString(12, QLatin1Char(' '))));
}

void DisplayRenderer::BlankWarningLamp()
{
    if (hasSurface())
        setItem(disc(Qt::white));
}

void DisplayRenderer::BlankHumidity()
{
    if (!hasSurface())
        return;
    std::vector<Item> items = m_items;
    std::erase_if(items, [](const Item& i) { return i.slot == Slot::Humidity; });
    if (items.size() != m_items.size())
        show(std::move(items));
}

void DisplayRenderer::setItem(Item item)
{
    std::vector<Item> items = m_items;
    const auto same = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.slot == item.slot; });
    // An item not shown goes on top, as a blank drawn over the picture would.
    if (same != items.end())
        *same = std::move(item);
    else
        items.push_back(std::move(item));
    show(std::move(items));
}

namespace {

// The boxes to repaint: two that cost no more pixels together than apart
// (an item's old and new extents, mostly) become one. Boxes that still
// overlap are painted twice there, to the same pixels.
std::vector<QRect> mergedBoxes(std::vector<QRect> boxes)
{
    const auto pixels = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                const QRect both = boxes[i] | boxes[j];
                if (pixels(both) <= pixels(boxes[i]) + pixels(boxes[j])) {
                    boxes[i] = both;
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
        }
    }
    return boxes;
}

}  // namespace

void DisplayRenderer::show(std::vector<Item> items)
{
    // The surface is always the items painted in order on white, so a pixel
    // no changed item touches already shows the new picture.
    m_shownReading.reset();
    std::vector<QRect> boxes;
    const auto add = [&boxes](const QRect& r) {
        if (!r.isEmpty())
            boxes.push_back(r);
    };
    const bool sameOrder = std::equal(
        items.begin(), items.end(), m_items.begin(), m_items.end(),
        [](const Item& a, const Item& b) { return a.slot == b.slot && a.index == b.index; });
    if (sameOrder) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items[i] == m_items[i])) {
                add(m_items[i].extent);
                add(items[i].extent);
            }
        }
    } else {
        // Items that overlap may have changed places: repaint all of them.
        for (const Item& item : m_items)
            add(item.extent);
        for (const Item& item : items)
            add(item.extent);
    }
    m_items = std::move(items);
    if (boxes.empty())
        return;
    QRegion changed;
    for (const QRect& box : boxes)
        changed += box;
    repaint(changed, mergedBoxes(std::move(boxes)));
    emit surfaceChanged(changed);
}

void DisplayRenderer::repaint(const QRegion& area, const std::vector<QRect>& boxes)
{
    QPainter painter(&m_surface);
    standingState(painter);
    // A font's first drawing of a large text can differ from later ones at
    // the glyph edges, and so by what was drawn before it: while an image is
    // still to be made, the items are painted once each, in order.
    const bool imagesMade = std::all_of(m_items.begin(), m_items.end(), [&](const Item& item) {
        return !item.kept || !area.intersects(item.extent) || keptImages().contains(keptKey(item));
    });
    if (!imagesMade) {
        painter.setClipRegion(area);
        for (const QRect& r : area)
            painter.fillRect(r, Qt::white);
        for (const Item& item : m_items)
            if (area.intersects(item.extent))
                paintItem(painter, item, QRect());
        return;
    }
    // One box at a time: the raster engine blends through a rectangular
    // clip directly, where a region costs it a mask per line.
    for (const QRect& box : boxes) {
        painter.setClipRect(box);
        painter.fillRect(box, Qt::white);
        for (const Item& item : m_items)
            if (box.intersects(item.extent))
                paintItem(painter, item, box);
    }
}

void DisplayRenderer::paintItem(QPainter& painter, const Item& item, const QRect& box)
{
    switch (item.kind) {
    case Item::Kind::Text:
        if (item.kept) {
            paintKept(painter, item, box);
        } else {
            painter.setFont(font(item.points));
            painter.drawText(QPoint(item.at.x(), item.at.y() + painter.fontMetrics().ascent()), item.text);
        }
        break;
    case Item::Kind::Fill:
        painter.fillRect(item.area, Qt::white);
        break;
    case Item::Kind::Disc:
        // Pen and brush have one colour, so the fill alone is the disc: an
        // aliased outline would add a pixel on the right and bottom edges only.
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.color);
        painter.drawEllipse(QRectF(item.area));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        break;
    }
}

void DisplayRenderer::paintKept(QPainter& painter, const Item& item, const QRect& box)
{
    const KeptText& kept = keptImage(item);
    if (kept.image.isNull())
        return;  // all white, on white
    const QPoint imageAt = item.image.topLeft() + kept.offset;
    const QRect opaque = kept.opaque.translated(imageAt) & box;
    if (box.isNull() || kept.opaque.isEmpty()) {
        painter.drawImage(imageAt, kept.image);
        return;
    }
    // An opaque pixel laid over the surface replaces it: the same pixels as
    // blending, read as RGB32 through the image's own memory.
    const QPoint from = opaque.topLeft() - imageAt;
    if (!opaque.isEmpty()) {
        const QImage copied(kept.image.constBits() + from.y() * kept.image.bytesPerLine() + from.x() * 4,
                            opaque.width(), opaque.height(), kept.image.bytesPerLine(), QImage::Format_RGB32);
        painter.drawImage(opaque.topLeft(), copied);
    }
    // A transparent pixel leaves the surface as it is; the others round the
    // opaque part are blended.
    bool clipped = false;
    for (const QRect& blended : kept.blended) {
        const QRect part = blended.translated(imageAt) & box;
        if (part.isEmpty())
            continue;
        painter.setClipRect(part);
        painter.drawImage(imageAt, kept.image);
        clipped = true;
    }
    if (clipped)
        painter.setClipRect(box);
}

KeptKey DisplayRenderer::keptKey(const Item& item) const
{
    return {m_family, m_screenDpi, item.points, item.subpixel, item.text, item.image.translated(-item.at)};
}

const KeptText& DisplayRenderer::keptImage(const Item& item)
{
    const KeptKey key = keptKey(item);
    QCache<KeptKey, KeptText>& kept = keptImages();
    if (const KeptText* text = kept.object(key))
        return *text;
    // Drawn as on the surface, on transparency: the ground comes out opaque
    // white and the ink that reaches out of it keeps its coverage, so the
    // image laid over the surface paints what drawing the text would.
    const Measure& m = measure(item.points, item.text);
    const QRect& extent = item.image;
    auto* text = new KeptText{QImage(extent.size(), QImage::Format_ARGB32_Premultiplied), QPoint(), QRect(), {}};
    QImage* image = &text->image;
    image->setDotsPerMeterX(m_surface.dotsPerMeterX());
    image->setDotsPerMeterY(m_surface.dotsPerMeterY());
    image->fill(Qt::transparent);
    {
        QPainter painter(image);
        standingState(painter);
        painter.translate(-extent.topLeft());
        painter.setFont(font(item.points));
        const QPoint baseline(item.at.x(), item.at.y() + painter.fontMetrics().ascent());
        if (item.subpixel == 0)
            painter.drawText(baseline, item.text);
        else
            painter.drawText(QPointF(baseline) + QPointF(item.subpixel / 64.0, 0), item.text);
    }
    // The value's pieces come first in the picture, over the white every
    // repaint starts from: their white ground and transparency paint nothing
    // there, so only the rest is kept (a digit's piece about half its box).
    if (item.slot == Slot::Value) {
        const QRect notWhite = notWhiteBounds(*image);
        text->offset = notWhite.topLeft();
        *image = notWhite.isEmpty() ? QImage() : image->copy(notWhite);
    }
    // The ground's cell, less a margin for its rounding, if it is all opaque.
    const QRect cell = (QRect(item.at - extent.topLeft() - text->offset, QSize(m.advance, m.height)) & image->rect())
                           .adjusted(2, 2, -2, -2);
    text->opaque = grownOpaque(*image, cell);
    if (!text->opaque.isEmpty()) {
        const QRect all = image->rect();
        const QRect& o = text->opaque;
        const QRect sides[] = {
            QRect(QPoint(all.left(), all.top()), QPoint(all.right(), o.top() - 1)),
            QRect(QPoint(all.left(), o.bottom() + 1), QPoint(all.right(), all.bottom())),
            QRect(QPoint(all.left(), o.top()), QPoint(o.left() - 1, o.bottom())),
            QRect(QPoint(o.right() + 1, o.top()), QPoint(all.right(), o.bottom())),
        };
        for (std::size_t i = 0; i < text->blended.size(); ++i)
            text->blended[i] = inkBounds(*image, sides[i]);
    }
    kept.insert(key, text, std::max<int>(1, int(image->sizeInBytes() / 1024)));
    return *text;
}

}  // namespace co2
