#include "window/tray_indicator.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "core/color_ref.h"
#include "core/date_pattern.h"
#include "core/reading_state.h"
#include "notify/session_bus_gate.h"
#include "window/japanese_texts.h"
#include "window/status_notifier_host.h"
#include "window/tray_icon_picture.h"

namespace co2 {

namespace {

// How often the tray's presence is looked at while the window hides behind
// the icon and must come back if the tray goes.
inline constexpr int TrayWatchMs = 2000;

// Under Wayland only a panel on the bus can take the icon: Qt's fallback
// docks into an X tray, which is not there, and asks the platform for a
// signal only X has.
bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

TrayIndicator::TrayIndicator(QWidget& window, QMenu& windowMenu, const UserLocale& locale, SessionBusGate& bus,
                             std::function<void()> toggleWindow, std::function<void()> showWindow)
    : m_window(window), m_locale(locale), m_bus(bus), m_toggleWindow(std::move(toggleWindow))
{
    m_window.installEventFilter(this);
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    QAction* show = m_menu->addAction(DesignText(TextForm::Main, u"TrayMenu", 0));
    connect(show, &QAction::triggered, this, std::move(showWindow));
    m_menu->addSeparator();
    m_menu->addActions(windowMenu.actions());
    showWaiting({});

    m_trayWatch.setInterval(TrayWatchMs);
    connect(&m_trayWatch, &QTimer::timeout, this, &TrayIndicator::follow);
    m_askBusAgain.setSingleShot(true);
    m_askBusAgain.setInterval(SessionBusGate::AskAgainAfterMs);
    connect(&m_askBusAgain, &QTimer::timeout, this, &TrayIndicator::makeIconWhenUsable);
}

TrayIndicator::~TrayIndicator() = default;

void TrayIndicator::setWanted(bool wanted)
{
    m_wanted = wanted;
    if (m_wanted && !m_icon)
        makeIconWhenUsable();
    drawIcon();  // before it shows: an icon without a picture is refused
    follow();
}

void TrayIndicator::makeIconWhenUsable()
{
    if (m_icon || !m_wanted || m_askingBus)
        return;
    m_askingBus = true;
    m_bus.whenUsable(this, [this](bool usable) {
        m_askingBus = false;
        if (!usable) {
            if (!m_askBusAgain.isActive()) {
                qWarning().noquote() << "The panel icon waits:" << m_bus.whyNot();
                m_askBusAgain.start();
            }
            return;
        }
        if (m_wanted && !m_icon) {
            // Before the icon: Qt's first look for a host and this one see the same bus.
            if (!m_dbusHost) {
                m_dbusHost = new StatusNotifierHost(QDBusConnection::sessionBus(), this);
                connect(m_dbusHost, &StatusNotifierHost::changed, this, &TrayIndicator::follow);
            }
            makeIconWhereItCanShow();
        }
    });
}

void TrayIndicator::makeIconWhereItCanShow()
{
    // Qt looks for a panel on the bus once, at the first icon, and keeps to
    // what it found for the program's life. Under Wayland, where no other
    // path shows an icon, the icon waits for a panel: a program started
    // before the desktop's panel (at login) gets its icon when the panel
    // comes, not never.
    if (m_icon || !m_wanted || !m_dbusHost || (OnWayland() && !m_dbusHost->present()))
        return;
    makeIcon();
    drawIcon();
    follow();
}

void TrayIndicator::noteIconPath()
{
    // Qt asks the bus for a panel once, as the first icon is made, and keeps
    // to that path for the program's life: the watcher's first answer after
    // the making is Qt's. A panel that comes later cannot show an icon
    // docked into an X tray, so it does not count.
    if (m_icon && !m_iconOnBus && m_dbusHost->answered())
        m_iconOnBus = m_dbusHost->present();
}

void TrayIndicator::makeIcon()
{
    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(m_toolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_toggleWindow();
    });
}

void TrayIndicator::follow()
{
    makeIconWhereItCanShow();
    noteIconPath();
    if (!m_icon) {
        m_trayWatch.stop();
        m_wasInPanel = false;
        return;
    }
    // The icon stays set while wanted: Qt docks it when a tray appears and
    // again when a panel restarts, so nothing needs to look for one.
    const bool shown = m_wanted && (!OnWayland() || m_dbusHost->present());
    if (shown != m_icon->isVisible())
        m_icon->setVisible(shown);
    // Whether a tray is there is a question to the display, asked only
    // while the window hides: a shown window has nothing to come back from.
    const bool inPanel = !m_window.isVisible() && this->inPanel();
    const bool left = m_wasInPanel && !inPanel;
    m_wasInPanel = inPanel;
    // A window hidden behind the icon must come back if the tray goes, and
    // Qt does not say when it goes.
    if (inPanel && !m_trayWatch.isActive())
        m_trayWatch.start();
    else if (!inPanel)
        m_trayWatch.stop();
    if (left)
        emit trayLeft();
}

bool TrayIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return QObject::eventFilter(watched, event);
}

bool TrayIndicator::inPanel() const
{
    // Without an icon the tray is not asked about: the question goes to the bus.
    if (!m_icon || !m_icon->isVisible())
        return false;
    // On the D-Bus path the watcher's word is followed; Qt would open a new
    // connection and wait on the bus at every look.
    if (m_iconOnBus.value_or(false))
        return m_dbusHost->present();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIndicator::showReading(const ReadingState& reading, const TrayReadingContext& context)
{
    if (!reading.Co2Ppm) {
        showWaiting(context);
        return;
    }
    setIconState({reading.Co2Ppm, RgbFromColorRef(reading.WarnColor)});
    ReadingTip tip{*reading.Co2Ppm, reading.TempText, reading.HumidityText, context.celsius, QString(), context.source};
    if (reading.Co2Time.isValid())
        tip.timeText = m_timePattern.format(reading.Co2Time, m_locale);
    // A value repeated within the second tells the panel nothing new.
    if (m_toolTipFor == tip)
        return;
    QStringList lines{QStringLiteral("CO2 %1 ppm").arg(tip.ppm)};
    if (!tip.tempText.isEmpty())
        lines << tip.tempText.trimmed() + (tip.celsius ? QStringLiteral(" \u00B0C") : QStringLiteral(" \u00B0F"));
    if (!tip.humidityText.isEmpty())
        lines << tip.humidityText + QStringLiteral(" % RH");
    if (reading.Co2Time.isValid())
        lines << tip.timeText;
    if (!tip.source.isEmpty())
        lines << tip.source;
    setToolTip(lines.join(QLatin1Char('\n')));
    m_toolTipFor = std::move(tip);
}

void TrayIndicator::showWaiting(const TrayReadingContext& context)
{
    setIconState({std::nullopt, TrayIconWaitingColor.rgb()});
    QStringList lines{QStringLiteral("CO2 \u2013 ppm"), QStringLiteral("Waiting...")};
    if (!context.source.isEmpty())
        lines << context.source;
    setToolTip(lines.join(QLatin1Char('\n')));
}

void TrayIndicator::setToolTip(const QString& text)
{
    m_toolTipFor.reset();
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void TrayIndicator::setIconState(IconState state)
{
    m_iconWanted = state;
    drawIcon();
}

void TrayIndicator::drawIcon()
{
    // A new icon has the tray draw and show it again: none for an icon
    // nobody wants, and none for the value and colour it already shows.
    if (!m_icon || !m_wanted || m_iconDrawn == m_iconWanted)
        return;
    m_icon->setIcon(TrayIconFor(m_iconWanted.ppm, QColor::fromRgb(m_iconWanted.colour)));
    m_iconDrawn = m_iconWanted;
}

QString TrayIndicator::toolTip() const
{
    return m_toolTip;
}

}  // namespace co2
