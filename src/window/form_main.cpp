#include "window/form_main.h"

#include <QCloseEvent>
#include <QTimer>

#include "core/messages.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "history/history_parts.h"
#include "log/form_report.h"
#include "session/command_line.h"
#include "session/monitor_session.h"
#include "settings/form_option.h"
#include "settings/placed_window.h"
#include "settings/settings.h"
#include "settings/settings_model.h"
#include "window/deferred_placement.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/japanese_texts.h"
#include "window/main_window_design.h"
#include "window/problem_boxes.h"
#include "window/tray_indicator.h"
#include "window/widget_placement.h"

namespace co2 {

TFormMain::TFormMain(MainWindowParts parts, QWidget* parent) : QWidget(parent, MainWindowFlags()), m_parts(parts)
{
    setObjectName(QStringLiteral("FormMain"));
    m_image1 = new DisplayView(m_parts.locale, this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    PlaceAtDesignSize(*this);
    buildPopupMenu();
    setWindowTitle(TitleBaseText());
    m_mainPlacement = std::make_unique<WidgetPlacement>(*this, m_parts.monitors);
    m_reportPlacement = std::make_unique<DeferredPlacement>(TFormReport::madeSize(), m_parts.monitors);
    m_historyPlacement = std::make_unique<DeferredPlacement>(HistoryWindowMadeSize(), m_parts.monitors);
    m_tray = std::make_unique<TrayIndicator>(
        *this, *m_popupMenu1, m_parts.locale, m_parts.bus, [this] { toggleFromTray(); }, [this] { showFromTray(); });
    connect(&m_parts.session.settings(), &SettingsModel::settingsChanged, this, &TFormMain::followTraySettings);
    connect(m_tray.get(), &TrayIndicator::trayLeft, this, &TFormMain::followTraySettings);
    // Sizes that came while the stored place was settling were left unfitted;
    // no idle pass comes by itself any more to fit them once it stands.
    m_mainPlacement->setSettledHandler([this] {
        if (m_resizePending)
            requestFit();
    });
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, [this] {
        if (m_resizePending && !m_closing)
            FitAspect();
    });
}

// Defined here, where the types held by the unique_ptr members are complete.
TFormMain::~TFormMain() = default;

// Has to be called before formOption, formReport or formHistory is first used, since they call the
// makers unchecked.
void TFormMain::setCompanionMakers(CompanionMakers makers)
{
    m_makers = std::move(makers);
}

// The maker runs once and only the address is kept, so the connection and the translation are made
// once too. After forgetCompanions the next call asks the maker again.
TFormOption& TFormMain::formOption()
{
    if (!m_formOption) {
        m_formOption = &m_makers.option();
        // A modeless dialog accepted with OK: the frames it opened start afresh.
        connect(m_formOption, &TFormOption::optionAccepted, this,
                [this] { m_parts.session.reading().BadFrameCount = 0; });
        if (m_parts.locale.isJapanese())
            ApplyJapaneseTexts(nullptr, m_formOption, nullptr);
    }
    return *m_formOption;
}

TFormReport& TFormMain::formReport()
{
    if (!m_formReport) {
        m_formReport = &m_makers.report();
        m_reportPlacement->attach(*m_formReport);
        if (m_parts.locale.isJapanese())
            ApplyJapaneseTexts(nullptr, nullptr, m_formReport);
    }
    return *m_formReport;
}

QWidget* TFormMain::formHistory()
{
    if (!m_formHistory) {
        m_formHistory = m_makers.history();
        if (m_formHistory)
            m_historyPlacement->attach(*m_formHistory);
    }
    return m_formHistory;
}

void TFormMain::forgetCompanions()
{
    m_reportPlacement->detach();
    m_historyPlacement->detach();
    m_formOption = nullptr;
    m_formReport = nullptr;
    m_formHistory = nullptr;
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first activation may show a box about the settings file and
    // begins opening the ports: it runs from the event loop, not inside the show.
    if (m_firstActivation) {
        // Cleared before queueing, so that a later show, such as one from the tray, does not make
        // a new surface and start the session again.
        m_firstActivation = false;
        QTimer::singleShot(0, this, &TFormMain::FormActivate);
    }
}

void TFormMain::FormActivate()
{
    // Drawn at the screen's real pixel density, so the picture stays sharp.
    const int screenDpi = qRound(logicalDpiX() * devicePixelRatioF());
    // Must precede start(), because the renderer ignores drawing until it has a surface. With 96
    // logical DPI and a pixel ratio of 1.5, screenDpi is 144 and the surface is 1235 pixels wide
    // (823 * 1.5 = 1234.5, rounded up).
    m_image1->renderer().createSurface(screenDpi);
    m_parts.session.start();
}

void TFormMain::sessionStarting()
{
    setAcceptDrops(true);
    drawWaitingScreen();
    // Fitting begins here, once a box about the settings file has been
    // answered: a window fitted under that box would stand off centre. One
    // fit now does what was asked for meanwhile.
    m_fitsBegun = true;
    requestFit();
}

void TFormMain::portsOpening()
{
    // The next pass fits the client area to the proportion by its width, as
    // the first resize after a load would, whether or not one comes: a size
    // stored at another scale factor, or one the frame of a window manager
    // took its part of, is fitted again. Known or not, the frame need not
    // be counted for that.
    m_fittedClientWidth = 0;
    m_fittedClientHeight = 0;
    m_resizePending = true;
    requestFit();
    if (m_parts.locale.isJapanese())
        ApplyJapaneseTexts(this, m_formOption, m_formReport);
    followTraySettings();
}

void TFormMain::followTraySettings()
{
    // Applied first, so that inPanel() is asked after the option has taken effect. Below,
    // started() keeps the window from being shown before the session runs, and m_closing from
    // coming back during shutdown.
    m_tray->setWanted(m_parts.session.settings().settings().Option.TrayIcon);
    // No icon to come back by: a hidden window would lose the program.
    if (!isVisible() && !m_tray->inPanel() && m_parts.session.started() && !m_closing)
        showFromTray();
}

void TFormMain::toggleFromTray()
{
    // A window that is visible but not active is brought to the front instead of hidden.
    if (isVisible() && !isMinimized() && isActiveWindow())
        hide();
    else
        showFromTray();
}

void TFormMain::showFromTray()
{
    // show() would leave a minimized window minimized, while showNormal() would undo a maximized
    // one.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// The result holds plain pointers and callbacks into this window, so it must not be used after the
// window is gone.
SettingsWindows TFormMain::settingsWindows()
{
    SettingsWindows windows;
    windows.main = m_mainPlacement.get();
    windows.report = m_reportPlacement.get();
    windows.history = m_historyPlacement.get();
    windows.SetStayOnTop = [this](bool on) { SetStayOnTop(on); };
    windows.SetNoTitle = [this](bool on) { SetNoTitle(on); };
    return windows;
}

void TFormMain::requestFit()
{
    if (m_fitsBegun && !m_fitTimer.isActive())
        m_fitTimer.start();
}

void TFormMain::drawReading(const ReadingState& reading)
{
    const Settings& s = m_parts.session.settings().settings();
    m_waiting = false;
    if (reading.HumiditySeen && !m_humidityItem)
        addHumidityItem();
    m_image1->renderer().DrawReading(reading, DisplaySwitches{s.Option.DispTemp, s.Option.DispTime, s.Option.DispALM,
                                                              s.InEffect.Celsius, s.Option.DispHumid});
    m_tray->showReading(reading, trayContext());
    emit readingDrawn();
}

void TFormMain::ApplicationEvents1Idle()
{
    // The opening that found no sensor runs after the waiting screen was drawn.
    if (m_waiting && m_waitingReasonShown != m_parts.problems.sensorMissing())
        drawWaitingScreen();
}

void TFormMain::drawWaitingScreen()
{
    m_waiting = true;
    m_waitingReasonShown = m_parts.problems.sensorMissing();
    m_image1->renderer().DrawWaitingScreen(m_waitingReasonShown ? SensorMissingReason(m_parts.locale) : QString());
    m_tray->showWaiting(trayContext());
}

TrayReadingContext TFormMain::trayContext() const
{
    return {m_parts.session.settings().settings().InEffect.Celsius, m_inputName};
}

void TFormMain::exitProgram()
{
    // Set before close(), which runs closeEvent at once and could otherwise just hide the window.
    m_exitRequested = true;
    close();
}

bool TFormMain::closesToTray() const
{
    return m_parts.session.settings().settings().Option.CloseToTray && m_tray->inPanel();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The window goes, the program goes on reading, logging and relaying.
    if (!m_closing && !m_exitRequested && closesToTray()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    if (m_closing)
        return;
    // Set before stop(), so that an idle pass or tray signal arriving meanwhile neither refits nor
    // reshows the window, and a repeated close does not stop the session or emit shutdownComplete
    // twice.
    m_closing = true;
    m_parts.session.stop();
    emit shutdownComplete();
}

void TFormMain::dropSettingsFile(const QString& path)
{
    // Compared in lower case, so "MY.INI" is taken too; other files are ignored silently.
    if (!path.toLower().endsWith(QLatin1String(".ini")))
        return;
    m_parts.session.useSettingsFile(path);
}

}  // namespace co2
