#include "window/program.h"

#include <QFileInfo>
#include <QGuiApplication>

#include "core/message_box_service.h"
#include "core/messages.h"
#include "core/user_locale.h"
#include "history/history_store.h"
#include "log/csv_file.h"
#include "log/form_report.h"
#include "notify/desktop_notifier.h"
#include "notify/session_bus_gate.h"
#include "sensor/hid_backend.h"
#include "session/monitor_session.h"
#include "session/single_instance.h"
#include "settings/form_option.h"
#include "settings/settings_location.h"
#include "window/form_main.h"
#include "window/option_ports.h"
#include "window/problem_boxes.h"
#include "window/report_host.h"

namespace co2 {

Program::Program(ProgramSeams seams)
    : m_boxes(*seams.boxes), m_seams(std::move(seams)), m_reportHost(std::make_unique<ReportHost>(*m_seams.monitors))
{
    // The sensor link runs before any window exists; until the main window
    // has started the session, frames and device changes change only state.
    m_session = std::make_unique<MonitorSession>(std::move(m_seams.session), *this);
    // A box stands over the window whose work failed: the option dialog's
    // OK, or the main window.
    m_problems = std::make_unique<ProblemBoxes>(m_boxes, [this](ProblemConcern concern) -> QWidget* {
        if (concern == ProblemConcern::Options && m_formOption)
            return m_formOption.get();
        return m_formMain.get();
    });
    QObject::connect(m_session.get(), &MonitorSession::problem, m_session.get(),
                     [this](const SessionProblem& problem) { m_problems->show(problem); });
    QObject::connect(m_session.get(), &MonitorSession::inputOpened, m_session.get(),
                     [this](bool localSensor) { m_problems->InputOpened(localSensor); });
    QObject::connect(m_session.get(), &MonitorSession::readingsFlow, m_session.get(), [this] {
        m_problems->CloseInputErrors();
        m_boxes.readingsFlow();
    });
    // The line under "Waiting..." follows at once, not at the next time-out.
    m_problems->setSensorMissingHandler([this] { m_session->requestIdlePass(); });

    m_bus = std::make_unique<SessionBusGate>();
    m_formMain = std::make_unique<TFormMain>(MainWindowParts{m_session->clock(), m_session->locale(), m_boxes,
                                                             *m_seams.monitors, *m_session, *m_bus, *m_problems});
    m_reportHost->setMainWindow(m_formMain.get());
    m_optionPorts = std::make_unique<ProgramOptionPorts>(*m_formMain, *m_session, m_boxes, *m_seams.monitors);
    if (!m_seams.saveDialog) {
        m_ownSaveDialog = std::make_unique<QtSaveFileDialog>(*m_reportHost);
        m_seams.saveDialog = m_ownSaveDialog.get();
    }
    // The other windows wait until they are first needed: the main window
    // shows sooner, and what is never opened costs nothing.
    m_formMain->setCompanionMakers(CompanionMakers{[this]() -> TFormOption& { return makeFormOption(); },
                                                   [this]() -> TFormReport& { return makeFormReport(); },
                                                   [this]() -> QWidget* { return makeFormHistory(); }});
    if (!m_seams.historyWindow)
        m_seams.historyWindow = HistoryWindowFromModule();
}

QWidget* Program::formHistory()
{
    return m_formMain->formHistory();
}

TFormOption& Program::makeFormOption()
{
    // Owned by the main window, so it stays above it (also above a main
    // window that stays on top).
    m_formOption = std::make_unique<TFormOption>(m_session->settings(), m_session->locale(), m_formMain.get());
    m_formOption->setPorts(m_optionPorts.get());
    m_formOption->showDeviceLabel(m_session->deviceLabel());
    if (m_usbNumberChoices)
        m_formOption->setUsbNumberChoices(*m_usbNumberChoices);
    return *m_formOption;
}

TFormReport& Program::makeFormReport()
{
    m_formReport = std::make_unique<TFormReport>(
        ReportParts{m_session->log(), m_session->logEnvironment(), m_session->clock(), m_session->locale(), m_boxes,
                    *m_seams.saveDialog, *m_reportHost, [host = m_reportHost.get()] { return host->screenDpi(); }});
    if (m_rawCheckBox)
        m_formReport->ShowRawCheckBox();
    // The statistics follow every reading shown, from the last one on.
    QObject::connect(m_session.get(), &MonitorSession::readingShown, m_formReport.get(),
                     &TFormReport::RefreshStatistics);
    m_formReport->RefreshStatistics();
    return *m_formReport;
}

QWidget* Program::makeFormHistory()
{
    MadeHistoryWindow made = m_seams.historyWindow(HistoryParts{
        m_session->history(), m_session->clock(), m_session->locale(), m_boxes, *m_seams.saveDialog, [this] {
            const Settings& s = m_session->settings().settings();
            const LogEnvironment& log = m_session->logEnvironment();
            return HistoryLook{s.InEffect.Celsius,
                               s.InEffect.Levels,
                               s.AlartColor.Level0,
                               s.AlartColor.Level1,
                               s.AlartColor.Level2,
                               s.InEffect.DateFormat,
                               SaveFolderPath(log.saveFolder(), log.settingsFolder())};
        }});
    if (!made.window) {
        ShowMessage(m_boxes, ChartNotOpenedMessage(made.error, m_session->locale()), m_formMain.get());
        return nullptr;
    }
    m_formHistory = std::move(made.window);
    return m_formHistory.get();
}

Program::~Program()
{
    // No frame may reach a window that is gone: stop the reader first; the
    // windows go before the log and the history they show.
    m_session->Shutdown();
    // A critical notice would outlive the program, beside the next run's.
    if (m_notifier)
        m_notifier->closeShownNotice();
    m_problems->closeAll();  // before the windows they stand over
    m_formMain->forgetCompanions();
    m_formHistory.reset();
    m_formReport.reset();
    m_formOption.reset();
    m_formMain.reset();
    m_notifier.reset();
    m_bus.reset();
    m_session.reset();
}

void Program::takeLaterStart(const QStringList& arguments)
{
    TFormMain& main = *m_formMain;
    for (const QString& argument : arguments) {
        if (argument.startsWith(ActivationTokenEntry))
            continue;
        if (argument.toLower().endsWith(QLatin1String(".ini"))) {
            if (QFileInfo(argument).absoluteFilePath() != QFileInfo(m_session->settingsFile()).absoluteFilePath())
                main.dropSettingsFile(argument);
            else
                tellWhenFolderGone(argument);
        } else if (argument.compare(QLatin1String("/R"), Qt::CaseInsensitive) == 0) {
            showRawCheckBox();
        }
    }
    // The toolkit's Wayland platform takes the token from there at the
    // activation, and only once.
    const QString token = HandedActivationToken(arguments);
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
    main.show();
    main.raise();
    main.activateWindow();
}

void Program::tellWhenFolderGone(const QString& settingsFile)
{
    // The later start found the file in use gone with its folder: this
    // program keeps its settings, and the user learns why nothing is there.
    try {
        RequireFolderOf(settingsFile);
    } catch (const SettingsLocationError& error) {
        m_boxes.ShowMessageBox(error.text(), MessageKind::Error, ButtonOk, 0, m_formMain.get());
    }
}

SettingsWindows Program::settingsWindows()
{
    // The session is constructed with this front before the main window exists, hence the test
    // here and in setCaption().
    return m_formMain ? m_formMain->settingsWindows() : SettingsWindows();
}

void Program::showRawCheckBox()
{
    m_rawCheckBox = true;
    if (m_formReport)
        m_formReport->ShowRawCheckBox();
}

void Program::setCaption(const QString& caption)
{
    if (m_formMain)
        m_formMain->setWindowTitle(caption);
}

void Program::showInputName(const QString& name)
{
    if (m_formMain)
        m_formMain->showInputName(name);
}

void Program::showDeviceLabel(const QString& label)
{
    if (m_formOption)
        m_formOption->showDeviceLabel(label);
}

void Program::setUsbNumberChoices(const QStringList& numbers)
{
    m_usbNumberChoices = numbers;
    if (m_formOption)
        m_formOption->setUsbNumberChoices(numbers);
}

void Program::sessionStarting()
{
    // No null test here, nor in the drawing and idle calls below: the session may make them only
    // while the main window exists.
    m_formMain->sessionStarting();
}

void Program::portsOpening()
{
    m_formMain->portsOpening();
}

void Program::busy(bool on)
{
    // Qt keeps override cursors on a stack, so each busy(true) needs exactly one busy(false).
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void Program::drawReading(const ReadingState& reading)
{
    m_formMain->drawReading(reading);
}

void Program::idlePass()
{
    m_formMain->ApplicationEvents1Idle();
}

void Program::dataTimedOut()
{
    m_formMain->drawWaitingScreen();
}

void Program::showWaiting()
{
    m_formMain->drawWaitingScreen();
}

bool Program::mayRestartNow() const
{
    // A dialog that was never made, or is made but hidden, does not hold up a restart.
    return !(m_formOption && m_formOption->isVisible());
}

bool Program::takeSettingsFile(const QString& path)
{
    if (!m_seams.instance || m_seams.instance->moveTo(path))
        return true;
    m_boxes.ShowMessageBox(m_seams.instance->refusalText() + QLatin1Char('.'), MessageKind::Error, ButtonOk, 0,
                           m_formMain.get());
    return false;
}

void Program::note(JournalPriority priority, const QString& text)
{
    // A window has no journal; what went wrong still reaches stderr, for
    // whoever started the program from a terminal or a session log.
    if (priority == JournalPriority::Error || priority == JournalPriority::Warning)
        JournalLine(priority, text);
}

bool Program::askToRetry(const Message& question)
{
    return ShowMessage(m_boxes, question, m_formMain.get()) == ResultYes;
}

void Program::airNotice(const AirNotice& notice, const AirNoticeRules& rules)
{
    (void)rules;
    if (!m_notifier)
        m_notifier = std::make_unique<DesktopNotifier>(*m_bus);
    m_notifier->sendAirNotice(notice, m_session->locale().isJapanese());
}

}  // namespace co2
