#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <memory>

#include "session/session_front.h"

namespace co2 {

class Clock;
class DesktopNotifier;
class HidBackend;
class HistoryStore;
class MessageBoxService;
class MonitorLayout;
class MonitorSession;
class NetworkRelay;
class ProgramOptionPorts;
class ReportHost;
class SaveFileDialogService;
class SensorLink;
class SettingsModel;
class FrameProcessor;
class TFormHistory;
class TFormMain;
class TFormOption;
class TFormReport;
class UserLocale;
struct ReadingState;

// What the window program is started with; tests pass their own clock,
// locale, message boxes, monitors and simulated sensors.
struct ProgramSeams {
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;
    MessageBoxService* boxes = nullptr;
    const MonitorLayout* monitors = nullptr;
    SaveFileDialogService* saveDialog = nullptr;  // none: Qt's own save dialog
    std::unique_ptr<HidBackend> backend;
    QString programPath;                                 // the executable; the settings file lives beside it
    QStringList arguments;                               // without the program name
    QHostAddress relayListenAddress{QHostAddress::Any};  // where the relay server listens
};

// The window program: the session, then the main window, the option
// dialog, the logging window and the history chart, in that order, and the
// session's front on them. Destroying it stops the session's reader thread
// and relay before any window goes.
class Program final : public SessionFront {
public:
    explicit Program(ProgramSeams seams);
    ~Program() override;

    MonitorSession& session() { return *m_session; }
    TFormMain& formMain() { return *m_formMain; }
    TFormOption& formOption() { return *m_formOption; }
    TFormReport& formReport() { return *m_formReport; }
    TFormHistory& formHistory() { return *m_formHistory; }
    SensorLink& sensors();
    SettingsModel& settings();
    ReadingState& reading();
    FrameProcessor& processor();
    NetworkRelay& relay();
    HistoryStore& history();

    // SessionFront
    QWidget* boxOwner() const override;
    SettingsWindows settingsWindows() override;
    void showRawCheckBox() override;
    void setCaption(const QString& caption) override;
    void showDeviceLabel(const QString& label) override;
    void setUsbNumberChoices(const QStringList& numbers) override;
    void sessionStarting() override;
    void portsOpening() override;
    void busy(bool on) override;
    void drawReading(const ReadingState& reading) override;
    void idlePass() override;
    void dataTimedOut() override;
    bool mayRestartNow() const override;
    void airNotice(const AirNotice& notice, const AirNoticeRules& rules) override;

private:
    ProgramSeams m_seams;
    std::unique_ptr<ReportHost> m_reportHost;
    std::unique_ptr<SaveFileDialogService> m_ownSaveDialog;
    std::unique_ptr<MonitorSession> m_session;
    std::unique_ptr<TFormMain> m_formMain;
    std::unique_ptr<TFormOption> m_formOption;
    std::unique_ptr<TFormReport> m_formReport;
    std::unique_ptr<ProgramOptionPorts> m_optionPorts;
    std::unique_ptr<TFormHistory> m_formHistory;
    std::unique_ptr<DesktopNotifier> m_notifier;  // made at the first notice
};

}  // namespace co2
