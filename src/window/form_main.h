#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "window/tray_indicator.h"

class QMenu;

namespace co2 {

class ProblemBoxes;

class Clock;
class DeferredPlacement;
class DisplayView;
class MessageBoxService;
class MonitorLayout;
class MonitorSession;
class SessionBusGate;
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
    MonitorSession& session;
    SessionBusGate& bus;           // asked before the panel icon touches the session bus
    const ProblemBoxes& problems;  // whether the sensor is missing, for the line under "Waiting..."
};

// How the main window's companions are made, each when first needed.
struct CompanionMakers {
    std::function<TFormOption&()> option;
    std::function<TFormReport&()> report;
    std::function<QWidget*()> history;  // the history chart; none when it cannot be made
};

// The main window: the session's front on the screen. It starts the
// session at its first activation and stops it when closed, draws the
// readings and "Waiting...", and keeps the popup menu and the window states.
class TFormMain final : public QWidget {
    Q_OBJECT
public:
    explicit TFormMain(MainWindowParts parts, QWidget* parent = nullptr);  // FormCreate
    ~TFormMain() override;

    // The option dialog, the logging window and the history chart are made
    // on first use: from the menu, or when asked for here. Until then the
    // settings load and save the places of the two windows without them.
    void setCompanionMakers(CompanionMakers makers);
    TFormOption& formOption();
    TFormReport& formReport();
    QWidget* formHistory();
    // The companions are going: the window no longer reaches them.
    void forgetCompanions();

    void SetStayOnTop(bool on);
    void SetNoTitle(bool on);
    void FitAspect();
    // Exit from the menu or a termination: ends the program even where
    // closing the window would only hide it behind the panel icon.
    void exitProgram();
    // Closing hides the window: asked for, and its icon is in a panel to
    // bring it back with.
    bool closesToTray() const;
    TrayIndicator& tray() { return *m_tray; }

    // What the session's front asks of the window.
    SettingsWindows settingsWindows();
    void sessionStarting();
    void portsOpening();
    void drawReading(const ReadingState& reading);
    // The open input's name, for the panel icon's tooltip.
    void showInputName(const QString& name) { m_inputName = name; }
    // The window's part of the idle pass: the waiting screen follows a
    // sensor found missing meanwhile.
    void ApplicationEvents1Idle();
    // "Waiting...", with the reason while the sensor is missing.
    void drawWaitingScreen();

    bool firstActivationDone() const { return !m_firstActivation; }
    // The stored places of the shown windows have been seen on screen (see
    // WidgetPlacement).
    bool windowPlacesSettled() const;
    DisplayView& Image1() { return *m_image1; }
    QMenu& PopupMenu1() { return *m_popupMenu1; }
    // Null until a humidity has been known.
    QAction* humidityItem() const { return m_humidityItem; }
    // The settings file that a drop would load: the same rules as a drop.
    void dropSettingsFile(const QString& path);

signals:
    // The idle pass has drawn a reading (for the statistics and tests).
    void readingDrawn();
    // The shutdown order has run; the program may end.
    void shutdownComplete();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;    // FormCloseQuery
    void resizeEvent(QResizeEvent* event) override;  // FormResize
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormActivate();
    void buildPopupMenu();
    // The switch of the humidity, put into the menus with the first humidity:
    // for the model without humidity the menus stay as they were.
    void addHumidityItem();
    void followTraySettings();
    // Fits a resize to the design's proportion soon, once, however often it
    // is asked for; not before the session has started.
    void requestFit();
    TrayReadingContext trayContext() const;
    void toggleFromTray();
    void showFromTray();
    // Window flags changed in place: the frame stays where it stood.
    void replaceWindowFlags(Qt::WindowFlags flags, bool sameDecoration);
    void keepCompanionsAbove();
    void Option1Click();
    void Report1Click();
    void History1Click();

    MainWindowParts m_parts;
    TFormOption* m_formOption = nullptr;
    TFormReport* m_formReport = nullptr;
    DisplayView* m_image1 = nullptr;
    QMenu* m_popupMenu1 = nullptr;
    QAction* m_humidityItem = nullptr;
    std::unique_ptr<WidgetPlacement> m_mainPlacement;
    std::unique_ptr<DeferredPlacement> m_reportPlacement;
    QWidget* m_formHistory = nullptr;
    std::unique_ptr<DeferredPlacement> m_historyPlacement;
    CompanionMakers m_makers;
    std::unique_ptr<TrayIndicator> m_tray;

    bool m_firstActivation = true;
    bool m_closing = false;
    bool m_exitRequested = false;
    bool m_resizePending = false;
    bool m_fitsBegun = false;
    QTimer m_fitTimer;
    QString m_inputName;
    bool m_waiting = false;             // the waiting screen shows
    bool m_waitingReasonShown = false;  // with the missing sensor's line
    int m_fittedClientWidth = 0;
    int m_fittedClientHeight = 0;
    // Where in the frame a drag by the top strip holds the window, while the
    // window system cannot move it itself.
    std::optional<QPoint> m_dragOffset;
    // Where the last change of window flags put the frame.
    std::optional<QPoint> m_flagsFramePosition;
};

}  // namespace co2
