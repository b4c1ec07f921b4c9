#pragma once

#include <QObject>
#include <QRgb>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/date_pattern.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace co2 {

class SessionBusGate;
class StatusNotifierHost;
class UserLocale;
struct ReadingState;

// What the tooltip says besides the value: the unit and where it comes from.
struct TrayReadingContext {
    bool celsius = true;
    QString source;  // "USB #1", "host : 5560"; empty while nothing is open
};

// The reading in the desktop's panel: an icon that is the CO2 value on the
// lamp colour, a tooltip that reads like the window, and a menu that is the
// window's menu with "Show window" on top. Shown only while wanted and while
// the desktop has a tray; a tray that goes and comes back (a panel that
// restarts) gets the icon again. The icon is made only once wanted, and only
// once the session bus has answered: Qt asks the bus for a tray host while
// making it, and a frozen bus would hold the program there.
class TrayIndicator final : public QObject {
    Q_OBJECT
public:
    // The menu's actions are shared with the window's menu, so they change
    // state and language with it. `toggleWindow` runs on a click on the icon,
    // `showWindow` on "Show window".
    TrayIndicator(QWidget& window, QMenu& windowMenu, const UserLocale& locale, SessionBusGate& bus,
                  std::function<void()> toggleWindow, std::function<void()> showWindow);
    ~TrayIndicator() override;

    // The [Option] TrayIcon setting.
    void setWanted(bool wanted);
    // The icon is in a panel now, so the window may hide behind it.
    bool inPanel() const;

    void showReading(const ReadingState& reading, const TrayReadingContext& context);
    void showWaiting(const TrayReadingContext& context);

    // None until wanted and the bus has answered.
    QSystemTrayIcon* icon() { return m_icon; }
    QMenu& menu() { return *m_menu; }
    QString toolTip() const;

signals:
    // The icon was in a panel and the tray has gone.
    void trayLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the icon shows: a value on a lamp colour, or no value.
    struct IconState {
        std::optional<int> ppm;
        QRgb colour = 0;
        bool operator==(const IconState&) const = default;
    };
    void follow();
    // Makes the icon once it is wanted and the bus may be used.
    void makeIconWhenUsable();
    void makeIconWhereItCanShow();
    void noteIconPath();
    void makeIcon();
    void setToolTip(const QString& text);
    void setIconState(IconState state);
    // What a reading's tooltip is made of: the same again makes the same text.
    struct ReadingTip {
        int ppm = 0;
        QString tempText;
        QString humidityText;
        bool celsius = false;
        QString timeText;
        QString source;
        bool operator==(const ReadingTip&) const = default;
    };
    void drawIcon();

    QWidget& m_window;
    const UserLocale& m_locale;
    const DatePattern m_timePattern{QStringLiteral("h:mm:ss")};
    SessionBusGate& m_bus;
    std::function<void()> m_toggleWindow;
    QMenu* m_menu = nullptr;  // a child of the window: its texts follow the window's language
    QSystemTrayIcon* m_icon = nullptr;
    StatusNotifierHost* m_dbusHost = nullptr;  // made before the icon, once the bus answers
    std::optional<bool> m_iconOnBus;           // the path Qt took for the icon, once known
    QTimer m_trayWatch;
    QTimer m_askBusAgain;  // a bus that did not answer is asked again later
    bool m_askingBus = false;
    QString m_toolTip;
    std::optional<ReadingTip> m_toolTipFor;  // none while the tooltip is not a reading's
    bool m_wanted = false;
    IconState m_iconWanted;
    std::optional<IconState> m_iconDrawn;
    bool m_wasInPanel = false;
};

}  // namespace co2
