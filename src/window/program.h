#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "session/session_front.h"
#include "session/session_seams.h"
#include "window/history_window_maker.h"

namespace co2 {

class DesktopNotifier;
class MessageBoxService;
class OpenedMessageBox;
class MonitorLayout;
class MonitorSession;
class ProgramOptionPorts;
class ProblemBoxes;
class ReportHost;
class SaveFileDialogService;
class SessionBusGate;
class SingleInstance;
class TFormMain;
class TFormOption;
class TFormReport;
struct ReadingState;

// What the window program is started with: the session's seams, and the
// window's own; tests pass their own monitors and save dialog.
struct ProgramSeams {
    SessionSeams session;
    MessageBoxService* boxes = nullptr;  // the window's boxes
    const MonitorLayout* monitors = nullptr;
    SaveFileDialogService* saveDialog = nullptr;  // none: Qt's own save dialog
    SingleInstance* instance = nullptr;           // holds the settings file in use; none in most tests
    HistoryWindowMaker historyWindow;             // none: from the chart module
};

// The window program: the session, then the main window, and the
// session's front on them; the option dialog, the logging window and the
// history chart are made when first needed. Destroying it stops the session's reader thread
// and relay before any window goes.
class Program final : public SessionFront {
public:
    explicit Program(ProgramSeams seams);
    ~Program() override;

    MonitorSession& session() { return *m_session; }
    TFormMain& formMain() { return *m_formMain; }
    // Made by the first asking, if not yet; none when it cannot be made
    // (the user has been told why).
    QWidget* formHistory();

    // A later start on the same settings file handed its arguments over: the
    // main window comes forward, a settings file is taken as if dropped (the
    // one in use is kept, with its log), "/R" shows the RAW box.
    void takeLaterStart(const QStringList& arguments);

    // SessionFront
    SettingsWindows settingsWindows() override;
    void showRawCheckBox() override;
    void setCaption(const QString& caption) override;
    void showInputName(const QString& name) override;
    void showDeviceLabel(const QString& label) override;
    void setUsbNumberChoices(const QStringList& numbers) override;
    void sessionStarting() override;
    void portsOpening() override;
    void busy(bool on) override;
    void drawReading(const ReadingState& reading) override;
    void idlePass() override;
    void dataTimedOut() override;
    void showWaiting() override;
    bool mayRestartNow() const override;
    bool takeSettingsFile(const QString& path) override;
    void airNotice(const AirNotice& notice, const AirNoticeRules& rules) override;
    void note(JournalPriority priority, const QString& text) override;
    bool askToRetry(const Message& question) override;

    // The boxes of the problems the session reports.
    ProblemBoxes& problems() { return *m_problems; }

private:
    void tellWhenFolderGone(const QString& settingsFile);
    TFormOption& makeFormOption();
    TFormReport& makeFormReport();
    QWidget* makeFormHistory();

    MessageBoxService& m_boxes;  // the seams' boxes, kept before the session takes its seams
    ProgramSeams m_seams;        // its session part is the session's
    std::unique_ptr<ReportHost> m_reportHost;
    std::unique_ptr<SaveFileDialogService> m_ownSaveDialog;
    std::unique_ptr<MonitorSession> m_session;
    std::unique_ptr<ProblemBoxes> m_problems;
    std::unique_ptr<SessionBusGate> m_bus;  // for the panel icon and the notices
    std::unique_ptr<TFormMain> m_formMain;
    std::unique_ptr<TFormOption> m_formOption;
    std::unique_ptr<TFormReport> m_formReport;
    std::unique_ptr<ProgramOptionPorts> m_optionPorts;
    std::unique_ptr<QWidget> m_formHistory;
    // What the session told windows not yet made; they take it when made.
    bool m_rawCheckBox = false;
    std::optional<QStringList> m_usbNumberChoices;
    std::unique_ptr<DesktopNotifier> m_notifier;  // made at the first notice
};

}  // namespace co2
