#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace co2 {

class Clock;
class DisplayView;
class ErrorBoxes;
class FrameProcessor;
class MessageBoxService;
class MonitorLayout;
class RelayPorts;
class SensorLink;
class SettingsModel;
class TFormOption;
class TFormReport;
class UserLocale;
class WidgetPlacement;
struct ReadingState;
struct SettingsWindows;

// What the main window works with; owned by the program around it.
struct MainWindowParts {
    const Clock& clock;
    const UserLocale& locale;
    MessageBoxService& boxes;
    const MonitorLayout& monitors;
    ReadingState& reading;
    SettingsModel& settings;
    FrameProcessor& processor;
    SensorLink& sensors;
    RelayPorts& relay;
    QString programPath;
    QStringList arguments;
};

// The main window: the program's life from the first activation to the
// orderly shutdown, the idle pass, the data time-out, the popup menu and
// the window states.
class TFormMain final : public QWidget {
    Q_OBJECT
public:
    explicit TFormMain(MainWindowParts parts, QWidget* parent = nullptr);  // FormCreate
    ~TFormMain() override;

    void setCompanions(TFormOption* formOption, TFormReport* formReport);
    // The history chart: opened from the menu, placed by the settings.
    void setHistoryWindow(QWidget* formHistory);

    void OpenPorts(bool resetLog);
    void ReopenPorts();
    // Connects the remote sensor client with the title following it: the
    // base title while connecting and after a failure, "(host : port)" once
    // connected. A connect that a newer one replaced meanwhile counts as no
    // failure.
    bool connectRemoteInput(const QString& host, int port);
    // An opening of the input and output is under way (it waits with
    // messages, so other handlers can run inside it).
    bool openingPorts() const { return m_opening || m_restarting; }
    // Ends the opening under way early, without a box, and runs `then` once
    // it has unwound: what the option dialog's OK opens takes its place.
    // Without an opening `then` runs soon all the same.
    void giveUpOpening(std::function<void()> then);
    void SetStayOnTop(bool on);
    void SetNoTitle(bool on);
    void FitAspect();
    // The 1-second data time-out check; Timer1 runs it.
    void Timer1Timer();
    // Runs the idle pass soon, once, however often it is asked for.
    void requestIdlePass();
    void ResetLog();
    ErrorBoxes& errorBoxes() { return *m_errorBoxes; }

    // Lifecycle state, readable for the program and its tests.
    int ScheduledSaveFactor() const { return m_scheduledSaveFactor; }
    bool RestartRequested() const { return m_restartRequested; }
    bool firstActivationDone() const { return !m_firstActivation; }
    // The stored places of the shown windows have been seen on screen (see
    // WidgetPlacement).
    bool windowPlacesSettled() const;
    QString settingsFile() const { return m_settingsFile; }
    DisplayView& Image1() { return *m_image1; }
    QMenu& PopupMenu1() { return *m_popupMenu1; }
    // The settings file that a drop would load: the same rules as a drop.
    void dropSettingsFile(const QString& path);

signals:
    // The idle pass has drawn a reading (for the statistics and tests).
    void readingDrawn();
    // The shutdown order has run; the program may end.
    void shutdownComplete();
    // The input and output are about to be opened, with the settings in use.
    void portsOpening();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void resizeEvent(QResizeEvent* event) override;  // FormResize
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormActivate();
    void ReadCommandLine();
    void ApplicationEvents1Idle();
    void openPortsNow(bool resetLog);
    void openingEnded();
    void loadSettings();
    void saveSettings();
    void showSettingsLoadError();
    SettingsWindows settingsWindows();
    void showUncaughtError(const QString& text);
    void buildPopupMenu();
    // Window flags changed in place: the frame stays where it stood.
    void replaceWindowFlags(Qt::WindowFlags flags, bool sameDecoration);
    void Option1Click();
    void Report1Click();
    void History1Click();

    MainWindowParts m_parts;
    TFormOption* m_formOption = nullptr;
    TFormReport* m_formReport = nullptr;
    DisplayView* m_image1 = nullptr;
    QMenu* m_popupMenu1 = nullptr;
    QTimer m_timer1;
    QTimer m_idleTimer;
    std::unique_ptr<ErrorBoxes> m_errorBoxes;
    std::unique_ptr<WidgetPlacement> m_mainPlacement;
    std::unique_ptr<WidgetPlacement> m_reportPlacement;
    QWidget* m_formHistory = nullptr;
    std::unique_ptr<WidgetPlacement> m_historyPlacement;

    QString m_settingsFile;
    // A settings file that was there but cannot be read or written, told
    // once the input is open so that the box does not hold up the start.
    QString m_settingsLoadError;
    bool m_firstActivation = true;
    int m_scheduledSaveFactor = 0;
    bool m_restartRequested = false;
    bool m_restarting = false;
    bool m_opening = false;  // OpenPorts runs: it waits with messages
    bool m_openingGivenUp = false;
    std::vector<std::function<void()>> m_afterOpening;
    int m_remoteConnects = 0;  // connects begun, to tell a replaced one
    bool m_closing = false;
    bool m_resizePending = false;
    int m_fittedClientWidth = 0;
    int m_fittedClientHeight = 0;
    // Where in the frame a drag by the top strip holds the window, while the
    // window system cannot move it itself.
    std::optional<QPoint> m_dragOffset;
    // Where the last change of window flags put the frame.
    std::optional<QPoint> m_flagsFramePosition;
};

}  // namespace co2
