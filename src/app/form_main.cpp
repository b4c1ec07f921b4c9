/*
 * Runs the main window: it passes frames to the processor, draws readings, opens and reopens the
 * ports, and loads and saves the settings. The first show queues FormActivate, which loads the
 * settings and then opens the ports. Frames and the one-second timer mostly just leave flags, and
 * ApplicationEvents1Idle acts on them later from the event loop. Opening and closing let messages
 * through while they wait, so other methods can be entered meanwhile; m_opening, m_restarting,
 * m_openingGivenUp and m_closing tell them what is under way. Companion windows must be set before
 * that first activation for their placements to take part in the load.
 */
#include "app/form_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <utility>

#include "app/command_line.h"
#include "app/data_timeout.h"
#include "app/display_renderer.h"
#include "app/display_view.h"
#include "app/error_boxes.h"
#include "settings/form_option.h"
#include "app/japanese_texts.h"
#include "app/relay_ports.h"
#include "app/wait_with_messages.h"
#include "app/widget_placement.h"
#include "app/main_window_design.h"
#include "app/port_opening.h"
#include "core/clock.h"
#include "core/frame_processor.h"
#include "core/message_box_service.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "log/form_report.h"
#include "sensor/sensor_link.h"
#include "settings/placed_window.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/settings_model.h"

namespace co2 {

namespace {

// Keeps the hourglass up for a scope, however it is left.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The error boxes are built from m_parts and not from parts, which has been moved from by then;
// m_parts must therefore be initialised first.
TFormMain::TFormMain(MainWindowParts parts, QWidget* parent)
    : QWidget(parent, MainWindowFlags()),
      m_parts(std::move(parts)),
      m_errorBoxes(std::make_unique<ErrorBoxes>(m_parts.boxes, m_parts.locale))
{
    setObjectName(QStringLiteral("FormMain"));
    m_image1 = new DisplayView(m_parts.locale, this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    PlaceAtDesignSize(*this);
    buildPopupMenu();

    // A single shot of 0 ms fires once the event loop gets round to it, so a burst of requests
    // ends in one idle pass.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &TFormMain::ApplicationEvents1Idle);
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    m_timer1.start();

    // Frames from a local sensor and from a relay take the same road.
    const auto frameHandler = [this](const SensorFrame& frame) {
        // The options are taken from the settings anew for each frame, so a changed setting counts
        // from the next frame on.
        m_parts.processor.process(frame, ReadingOptionsFrom(m_parts.settings.settings()));
        if (m_parts.reading.RedrawRequested || m_parts.reading.FirmwareAlarm)
            requestIdlePass();
    };
    m_parts.sensors.SetFrameHandler(frameHandler);
    m_parts.relay.SetFrameHandler(frameHandler);
    m_parts.sensors.SetDeviceChangeHandler([this] { m_parts.sensors.CheckSensorCount(); });

    setWindowTitle(TitleBaseText());
    m_mainPlacement = std::make_unique<WidgetPlacement>(*this, m_parts.monitors);
}

// Defaulted here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
TFormMain::~TFormMain() = default;

// Either pointer may be null; the code that uses these windows tests for that. Each call with an
// option dialog adds another connection, so one call is enough.
void TFormMain::setCompanions(TFormOption* formOption, TFormReport* formReport)
{
    m_formOption = formOption;
    m_formReport = formReport;
    if (m_formOption) {
        // A modeless dialog accepted with OK: the frames it opened start afresh.
        connect(m_formOption, &TFormOption::optionAccepted, this,
                [this] { m_parts.reading.BadFrameCount = 0; });
    }
    if (m_formReport)
        m_reportPlacement = std::make_unique<WidgetPlacement>(*m_formReport, m_parts.monitors);
}

// Null takes the history window out again: its placement is dropped and settingsWindows() then
// hands on a null pointer for it.
void TFormMain::setHistoryWindow(QWidget* formHistory)
{
    m_formHistory = formHistory;
    m_historyPlacement.reset();
    if (m_formHistory)
        m_historyPlacement = std::make_unique<WidgetPlacement>(*m_formHistory, m_parts.monitors);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first activation opens ports and waits with messages: it runs from
    // the event loop, not inside the show.
    if (m_firstActivation) {
        // Lowered before the call is queued, so hiding and showing the window again does not
        // activate it a second time.
        m_firstActivation = false;
        QTimer::singleShot(0, this, &TFormMain::FormActivate);
    }
}

void TFormMain::FormActivate()
{
    // Drawn at the screen's real pixel density, so the picture stays sharp.
    const int screenDpi = qRound(logicalDpiX() * devicePixelRatioF());
    // For example, 96 logical dpi at a pixel ratio of 1.5 gives a surface for 144 dpi.
    m_image1->renderer().createSurface(screenDpi);
    // The data time-out counts from here; otherwise the first timer tick would measure from
    // whatever the field held before.
    m_parts.reading.LastFrameTick = m_parts.clock.tickMs();
    m_parts.settings.update([](Settings& s) {
        s.CorrectionA = 1.0f;
        s.CorrectionB = 0.0f;
    });
    try {
        ReadCommandLine();
    } catch (const SettingsLocationError& error) {
        // No file can be kept: run on the defaults a load of an empty file
        // gives, and save nothing at the end.
        m_settingsFile.clear();
        const SettingsWindows windows = settingsWindows();
        m_parts.settings.update(
            [&](Settings& s) { ApplySettings(s, ProfileFile(), QString(), m_parts.locale, windows); });
        showUncaughtError(error.text());
    }
    setAcceptDrops(true);
    m_image1->renderer().DrawWaitingScreen();
    ProcessPendingMessages();
    OpenPorts(true);
    // Comes after OpenPorts so that an open error box does not hold up the opening.
    showSettingsLoadError();
}

void TFormMain::ReadCommandLine()
{
    // loadSettings reads m_settingsFile, so the callback relies on the path being set before it is
    // called.
    ApplyCommandLine(
        m_parts.arguments, m_parts.programPath, m_settingsFile, m_scheduledSaveFactor, [this] { loadSettings(); },
        [this] {
            if (m_formReport)
                m_formReport->ShowRawCheckBox();
        });
}

// A failed load is only noted in m_settingsLoadError; the callers show it once the ports have been
// dealt with.
void TFormMain::loadSettings()
{
    const SettingsWindows windows = settingsWindows();
    SettingsLoad outcome = SettingsLoad::Loaded;
    m_parts.settings.update(
        [&](Settings& s) { outcome = LoadSettings(s, m_settingsFile, m_parts.locale, windows); });
    if (outcome == SettingsLoad::Unreadable)
        m_settingsLoadError = QStringLiteral("Cannot read : ") + m_settingsFile;
    else if (outcome == SettingsLoad::Undecodable)
        m_settingsLoadError = QStringLiteral("Cannot write : ") + m_settingsFile;
}

void TFormMain::showSettingsLoadError()
{
    if (m_settingsLoadError.isEmpty())
        return;
    // Copied and cleared before the box opens, so a call made from the box's event loop finds
    // nothing left to show.
    const QString text = m_settingsLoadError;
    m_settingsLoadError.clear();
    showUncaughtError(text);
}

void TFormMain::saveSettings()
{
    // An empty path means that no file can be kept, as FormActivate leaves it after a
    // SettingsLocationError.
    if (!m_settingsFile.isEmpty())
        SaveSettings(m_parts.settings.settings(), m_settingsFile, TitleBaseText(), m_parts.locale,
                     settingsWindows());
}

// The placement pointers are borrowed and may be null. Build a fresh set for each load or save,
// since setCompanions and setHistoryWindow replace the objects behind them.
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

void TFormMain::OpenPorts(bool resetLog)
{
    if (m_closing)
        return;
    // A remote connect waits with messages for up to its time-out, longer
    // than the data time-out: a restart asked for meanwhile must not run
    // inside this opening.
    const bool outermost = !openingPorts();
    {
        // Puts back the earlier value, not simply false, so a nested opening does not unmark the
        // outer one. The block ends before openingEnded runs.
        const QScopedValueRollback<bool> opening(m_opening, true);
        openPortsNow(resetLog);
    }
    if (outermost)
        openingEnded();
}

void TFormMain::openPortsNow(bool resetLog)
{
    // This opening answers any restart asked for so far; one left pending would close the ports
    // again straight afterwards.
    m_restartRequested = false;
    m_parts.reading.FirmwareAlarm = false;
    m_parts.settings.update([](Settings& s) { s.InEffect.DateFormat = s.Option.DateFormat; });
    m_fittedClientWidth = frameGeometry().width();
    m_fittedClientHeight = frameGeometry().height();
    if (m_parts.locale.isJapanese())
        ApplyJapaneseTexts(this, m_formOption, m_formReport);
    if (resetLog)
        ResetLog();
    emit portsOpening();
    m_parts.sensors.ScanSensors();
    WaitWithMessages(SettleAfterScanMs);
    // The wait lets messages through, so the window may have been closed or the opening given up
    // in the meantime.
    if (m_closing || m_openingGivenUp)
        return;

    WaitCursor hourglass;
    ProcessPendingMessages();
    // A port that is no number is told like one that cannot be opened.
    PortOpeningHost host;
    host.owner = this;
    // The number of this opening's own remote connect, 0 until one starts. If it took 3 and
    // connectRemoteInput has since raised m_remoteConnects to 4, the two differ and ending()
    // reports true. The lambdas hold this local by reference, so host must not be used after this
    // function returns.
    int connect = 0;
    host.ending = [this, &connect] {
        // A connect given up for the option dialog's OK, or replaced by a
        // newer one, is no failure; neither is one ended by the closing.
        return m_closing || m_openingGivenUp || (connect != 0 && connect != m_remoteConnects);
    };
    host.remoteConnecting = [this, &connect] {
        setWindowTitle(TitleBaseText());
        connect = ++m_remoteConnects;
    };
    host.remoteConnected = [this](const QString& caption) { setWindowTitle(caption); };
    OpenInputAndRelay(m_parts.settings, m_parts.sensors, m_parts.relay, *m_errorBoxes, host);
}

// Returns false only for a connect that failed while still the newest. The caption with host and
// port is set on success alone.
bool TFormMain::connectRemoteInput(const QString& host, int port)
{
    setWindowTitle(TitleBaseText());
    const int connect = ++m_remoteConnects;
    if (m_parts.relay.ConnectRemoteSensor(host, port)) {
        setWindowTitle(RemoteInputCaption(host, port));
        return true;
    }
    // Still true after a failure if a newer connect has raised the counter: this one was number 5,
    // the counter says 6, so it was replaced and is no error to report.
    return connect != m_remoteConnects;
}

// Calls then once no opening is in the way, in every case later from the event loop and never
// inside this call. Several waiting functions are queued in the order they were handed in.
void TFormMain::giveUpOpening(std::function<void()> then)
{
    m_afterOpening.push_back(std::move(then));
    if (!openingPorts()) {
        QTimer::singleShot(0, this, &TFormMain::openingEnded);
        return;
    }
    // Must be set before the disconnect, because host.ending reads it to tell a connect given up
    // from one that failed.
    m_openingGivenUp = true;
    // Ends a connect that is waiting for the relay.
    m_parts.relay.DisconnectRemoteSensor();
}

void TFormMain::openingEnded()
{
    m_openingGivenUp = false;
    // Run from the event loop, never inside what has just ended.
    for (std::function<void()>& then : std::exchange(m_afterOpening, {}))
        QTimer::singleShot(0, this, std::move(then));
}

// Closes the relay connection, the relay server and the sensor, pauses, and opens again without
// resetting the log. A request that comes at a bad moment is dropped, not postponed: the flag is
// already down when the function returns early, and the next data time-out raises it again.
void TFormMain::ReopenPorts()
{
    m_restartRequested = false;
    if ((m_formOption && m_formOption->isVisible()) || m_restarting || m_opening || m_closing)
        return;
    m_restarting = true;
    m_parts.relay.DisconnectRemoteSensor();
    m_parts.relay.StopRelayServer();
    m_parts.sensors.CloseSensor();
    WaitWithMessages(PauseBeforeReopenMs);
    // The pause lets messages through, so giveUpOpening may have been called during it. OpenPorts
    // checks m_closing itself.
    if (!m_openingGivenUp)
        OpenPorts(false);
    m_restarting = false;
    // Needed even when the opening was skipped: it lowers m_openingGivenUp and queues the
    // functions still waiting.
    openingEnded();
}

void TFormMain::requestIdlePass()
{
    if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

// Does the work that the flags ask for. The restart comes last, because it waits with messages,
// and so does the firmware box before it; further passes can run inside either, which is why each
// flag is tested only when its turn comes.
void TFormMain::ApplicationEvents1Idle()
{
    if (m_closing)
        return;
    ReadingState& reading = m_parts.reading;
    if (reading.RedrawRequested) {
        const Settings& s = m_parts.settings.settings();
        m_image1->renderer().DrawReading(
            reading, DisplaySwitches{s.Option.DispTemp, s.Option.DispTime, s.Option.DispALM, s.InEffect.Celsius});
        // Lowered after drawing, so that the next pass draws only if something has asked for it
        // since.
        reading.RedrawRequested = false;
        // Readings flow again: a box saying the input could not be opened
        // would only mislead whoever comes back to the screen.
        m_errorBoxes->CloseInputErrors();
        m_parts.sensors.CloseNotConnectedNotice();
        emit readingDrawn();
    }
    if (m_resizePending)
        FitAspect();
    if (reading.FirmwareAlarm)
        m_errorBoxes->ShowUnsupportedFirmware(reading, m_formOption ? m_formOption->LabelDevName->text() : QString());
    if (m_restartRequested)
        ReopenPorts();
}

void TFormMain::Timer1Timer()
{
    requestIdlePass();  // at least one idle pass a second
    const std::uint32_t now = m_parts.clock.tickMs();
    if (DataTimedOut(now, m_parts.reading.LastFrameTick, m_parts.settings.settings().Option.RetryTime)) {
        m_image1->renderer().DrawWaitingScreen();
        // Starts the time-out afresh. Without this, each following tick would find the data
        // overdue and ask for another restart.
        m_parts.reading.LastFrameTick = now;
        // Only a flag, as reopening takes time. The idle pass requested above runs after this
        // function returns and so sees it within the same tick.
        m_restartRequested = true;
    }
}

// Without a report window there is no log to reset, and only the statistics in the reading state
// start afresh.
void TFormMain::ResetLog()
{
    if (m_formReport)
        m_formReport->log().ResetLog();
    else
        m_parts.reading.resetStatistics();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closing)
        return;
    // Raised before any messages are processed: from here on idle passes, openings and restarts
    // return at once, and a second close event is accepted without repeating the steps below.
    m_closing = true;
    m_timer1.stop();
    // The log first, before any input or output is closed.
    if (m_scheduledSaveFactor > 0 && m_formReport)
        m_formReport->log().ScheduledSave(m_parts.clock.now(), -m_scheduledSaveFactor);
    m_parts.relay.DisconnectRemoteSensor();
    ProcessPendingMessages();
    m_parts.relay.StopRelayServer();
    ProcessPendingMessages();
    if (m_parts.sensors.SensorOpen()) {
        m_parts.sensors.CloseSensor();
        ProcessPendingMessages();
    }
    // Saved while the windows still exist, since their placements are handed to SaveSettings; the
    // signal follows when all is done.
    saveSettings();
    emit shutdownComplete();
}

// Switches to another settings file, its ending tested without regard to case, so "A.INI" is taken
// and other files are ignored.
void TFormMain::dropSettingsFile(const QString& path)
{
    if (!path.toLower().endsWith(QLatin1String(".ini")))
        return;
    // Has to come before m_settingsFile changes, so that the present settings go to the old file
    // and not over the dropped one.
    saveSettings();
    try {
        m_settingsFile = RedirectToWritableFolder(path, m_parts.programPath);
    } catch (const SettingsLocationError& error) {
        // The assignment did not take place, so the old file stays in use and the ports are left
        // as they are.
        showUncaughtError(error.text());
        return;
    }
    loadSettings();
    OpenPorts(true);
    showSettingsLoadError();
}

void TFormMain::showUncaughtError(const QString& text)
{
    m_parts.boxes.ShowMessageBox(text, MessageKind::Error, ButtonOk, 0, this);
}

}  // namespace co2
