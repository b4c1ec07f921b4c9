#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "service/journal_messages.h"
#include "service/metrics_endpoint.h"
#include "service/metrics_page.h"
#include "service/service_manager_notifier.h"
#include "service/web_endpoint.h"
#include "service/web_site.h"
#include "session/session_front.h"
#include "session/session_seams.h"
#include "settings/metrics_settings.h"
#include "settings/web_settings.h"

namespace co2 {

class MonitorSession;
class SavedFolderLoad;

// What the service is started with: the session's seams (the session shows
// no boxes: the service tells its problems in the journal), and the service manager
// told of readiness, keep-alives and the last reading.
struct HeadlessSeams {
    SessionSeams session;
    ServiceManagerNotifier notifier;
};

// The program without a window: the session's front for a service manager.
// What the window would show in a box, and what the session notes, goes to
// stderr as journal lines; a metrics endpoint follows the [Metrics] section,
// the live page for browsers the [Web] section.
// The service manager hears "READY=1" once the input and the outputs are
// open, a keep-alive from the event loop at half its watchdog interval, and
// the last reading as the status. Needs a QCoreApplication only.
class HeadlessService final : public QObject, public SessionFront {
    Q_OBJECT
public:
    explicit HeadlessService(HeadlessSeams seams, QObject* parent = nullptr);
    ~HeadlessService() override;

    // Reads the arguments and the settings, opens the input and the relay.
    void start();
    // Reads the settings file again and reopens the ports (SIGHUP).
    void reload();
    // The session's stop order, then the metrics endpoint. Emits finished once.
    void stop();

    MonitorSession& session() { return *m_session; }
    const MetricsEndpoint& metricsEndpoint() const { return m_metrics; }
    const WebEndpoint& webEndpoint() const { return m_webEndpoint; }

    // SessionFront
    void setCaption(const QString& caption) override;
    void sessionStarting() override;
    void portsOpening() override;
    void portsOpened() override;
    void drawReading(const ReadingState& reading) override;
    void dataTimedOut() override;
    void note(JournalPriority priority, const QString& text) override;
    void airNotice(const AirNotice& notice, const AirNoticeRules& rules) override;

signals:
    void finished();

private:
    // A journal line naming the input, at every opening.
    void inputOpened();
    void configureMetrics();
    MetricsSnapshot metrics() const;
    void configureWeb();
    void loadSavedReadings();
    WebReading webReading() const;

    JournalMessages m_messages;
    std::unique_ptr<MonitorSession> m_session;
    MetricsEndpoint m_metrics;
    MetricsSettings m_metricsSettings;
    bool m_metricsListening = false;
    WebSite m_site;
    WebEndpoint m_webEndpoint;
    WebSettings m_webSettings;
    QString m_caption;
    ServiceManagerNotifier m_notifier;
    QTimer m_keepAlive;
    // Whether readings came since the start or the last data time-out: the
    // first one gets a journal line.
    bool m_readingsFlow = false;
    bool m_humidityTold = false;                   // the first humidity has had its line
    std::unique_ptr<SavedFolderLoad> m_savedLoad;  // the saved files, read for the live page's chart
};

}  // namespace co2
