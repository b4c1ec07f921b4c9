#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace co2 {

class UserLocale;
struct ReadingState;

// The display switches as they stand when a reading is drawn: the option
// dialog's check boxes (so a change shows before OK) and the committed unit.
struct DisplaySwitches {
    bool DispTemp = false;
    bool DispTime = false;
    bool DispALM = false;
    bool Celsius = true;
};

// Draws the main display into an off-screen surface that keeps its content
// between calls: the window system never asks for a redraw, the picture
// changes only through the operations below. Every coordinate is designed
// for 96 DPI and scaled by ScreenDpi / 96.
class DisplayRenderer final : public QObject {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 823;
    static constexpr int DesignHeight = 336;

    explicit DisplayRenderer(const UserLocale& locale, QObject* parent = nullptr);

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
    void DrawWaitingScreen();
    void BlankTime();
    void BlankTemperature();
    void BlankWarningLamp();

signals:
    // The surface has new content: the view repaints.
    void surfaceChanged();
    // The last step of a reading's redraw (the statistics follow the
    // session's readingShown; this is for whoever watches the picture).
    void readingDrawn();

private:
    const UserLocale& m_locale;
    QImage m_surface;
    int m_screenDpi = 96;
    QString m_family;
};

}  // namespace co2
