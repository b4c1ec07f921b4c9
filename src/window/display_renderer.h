#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/date_pattern.h"

class QPainter;

namespace co2 {

class UserLocale;
struct ReadingState;
struct KeptKey;
struct KeptText;

// The display switches as they stand when a reading is drawn: the option
// dialog's check boxes (so a change shows before OK) and the committed unit.
struct DisplaySwitches {
    bool DispTemp = false;
    bool DispTime = false;
    bool DispALM = false;
    bool Celsius = true;
    bool DispHumid = true;  // shown only while a humidity is known
    bool operator==(const DisplaySwitches&) const = default;
};

// Draws the main display into an off-screen surface that keeps its content
// between calls: the window system never asks for a redraw, the picture
// changes only through the operations below. Every coordinate is designed
// for 96 DPI and scaled by ScreenDpi / 96.
//
// The picture is a list of items painted in order on white; an operation
// makes a new list and repaints only where an item differs from the one it
// replaces, so a repeated reading costs no drawing at all. The large texts
// are kept as images, drawn once per distinct text and shared by every
// renderer of the process.
class DisplayRenderer final : public QObject {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 823;
    static constexpr int DesignHeight = 336;

    explicit DisplayRenderer(const UserLocale& locale, QObject* parent = nullptr);
    ~DisplayRenderer() override;

    // Fixes the surface for the screen's DPI and picks the display face; done
    // once, at the main window's first activation. The surface is white.
    void createSurface(int screenDpi);
    bool hasSurface() const { return !m_surface.isNull(); }
    const QImage& surface() const { return m_surface; }
    int screenDpi() const { return m_screenDpi; }
    QString fontFamily() const { return m_family; }

    // A 96-DPI coordinate on this surface: rounded, halves away from zero.
    int S(int v) const;

    // Each does nothing until the surface exists.
    void DrawReading(const ReadingState& reading, const DisplaySwitches& switches);
    // "Waiting...", and under it in small type the reason, when one is given.
    void DrawWaitingScreen(const QString& reason = {});
    void BlankTime();
    void BlankTemperature();
    void BlankWarningLamp();
    // Takes the humidity off the picture until the next reading shows it.
    void BlankHumidity();

signals:
    // Part of the surface has new content, in surface pixels: the view
    // repaints that part.
    void surfaceChanged(const QRegion& area);
    // The last step of a reading's redraw (the statistics follow the
    // session's readingShown; this is for whoever watches the picture).
    void readingDrawn();

private:
    // One thing painted on the surface.
    enum class Slot {
        Value,
        Unit,
        UnitGround,
        Temperature,
        Time,
        Label,
        Subscript,
        Lamp,
        Waiting,
        WaitingReason,
        Humidity
    };
    struct Item {
        Slot slot = Slot::Value;
        int index = 0;     // the piece's place, for the value's items
        int subpixel = 0;  // 64ths of a pixel right of `at` where the text starts
        enum class Kind { Text, Fill, Disc } kind = Kind::Text;
        int points = 0;
        QString text;
        QPoint at;          // a text's cell's top-left corner
        QRect area;         // a fill's or a disc's box
        QColor color;       // a disc's colour
        bool kept = false;  // a text drawn once into an image and reused
        // A kept text's image on the surface, which may reach out of it; for
        // a piece of the value only the columns that piece stands for.
        QRect image;
        // Every pixel of the surface the item can touch: its ground and its ink.
        QRect extent;
        bool operator==(const Item& o) const
        {
            return slot == o.slot && index == o.index && subpixel == o.subpixel && kind == o.kind && points == o.points
                   && text == o.text && at == o.at && area == o.area && color == o.color && kept == o.kept
                   && image == o.image;
        }
    };

    struct Measure {
        int advance;
        int advance64;  // in 64ths of a pixel
        int height;     // the line's
        QRect extent;   // relative to the cell's top-left corner
    };

    // A piece of the value: the columns of the whole text that one character
    // stands for, and the few characters whose drawing gives those columns.
    struct ValuePiece {
        QString text;  // the character, with any neighbour whose ink reaches in
        int start64;   // where `text` starts, in 64ths right of the value's start
        int left;      // the columns, relative to the value's start; `right` excluded
        int right;
    };

    const QFont& font(int points);
    const Measure& measure(int points, const QString& text);
    // Where the text puts each character, in 64ths of a pixel from its start,
    // and its end: one shaped line, so kerned pairs stand as drawn at once.
    const std::vector<int>& places(int points, const QString& text);
    // The value cut into pieces that together paint what drawing it whole
    // does; empty where it cannot be cut so.
    const std::vector<ValuePiece>& valuePieces(int points, const QString& value);
    void addValue(std::vector<Item>& items, const QString& value);
    // Texts from this size up are kept as images.
    bool keptAt(int points) const;
    Item text(Slot slot, int points, QPoint at, const QString& text);
    Item fill(Slot slot, const QRect& area) const;
    Item disc(const QColor& color) const;
    // What a reading's picture is made of. The same again (a repeated value
    // within the same second) makes the same items: nothing to do.
    struct ShownReading {
        QString co2Text;
        QString tempText;
        QString humidityText;
        QString timeText;
        std::uint32_t warnColor = 0;
        DisplaySwitches switches;
        bool operator==(const ShownReading&) const = default;
    };
    // The item list becomes `items`; the parts that change are repainted.
    void show(std::vector<Item> items);
    void setItem(Item item);
    // `boxes` cover `area`, and may overlap.
    void repaint(const QRegion& area, const std::vector<QRect>& boxes);
    // `box` is the clip, or null where a region clips.
    void paintItem(QPainter& painter, const Item& item, const QRect& box);
    void paintKept(QPainter& painter, const Item& item, const QRect& box);
    KeptKey keptKey(const Item& item) const;
    const KeptText& keptImage(const Item& item);

    const UserLocale& m_locale;
    const DatePattern m_timePattern{QStringLiteral("h:mm:ss")};
    QImage m_surface;
    int m_screenDpi = 96;
    QString m_family;
    std::vector<Item> m_items;
    // The reading the items show; none once anything else was drawn.
    std::optional<ShownReading> m_shownReading;
    std::map<int, QFont> m_fonts;
    QHash<std::pair<int, QString>, Measure> m_measures;  // by point size and text
    QHash<std::pair<int, QString>, std::vector<int>> m_places;
    QHash<std::pair<int, QString>, std::vector<ValuePiece>> m_pieces;
};

}  // namespace co2
