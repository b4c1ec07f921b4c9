/*
 * Runs a monitor session without a window and turns its callbacks and signals into journal lines,
 * messages to the service manager, a metrics page and a live web page. The constructor wires these
 * together and start() sets them going; the servers are configured in portsOpening, before
 * portsOpened reports READY=1. A reading passes through drawReading to the journal, the manager's
 * status and the open pages, while the HTTP side builds its snapshots from the session through
 * callbacks. drawReading, dataTimedOut and webReading share m_readingsFlow, which tells whether
 * readings arrive now. stop() only asks the session to end; its finished signal then closes the
 * servers.
 */
#include "service/headless_service.h"

#include <optional>

#include "core/clock.h"
#include "core/reading_state.h"
#include "history/history_span.h"
#include "history/history_store.h"
#include "history/saved_folder_load.h"
#include "log/csv_file.h"
#include "mqtt/mqtt_publishing.h"
#include "notify/air_notice_texts.h"
#include "sensor/hid_backend.h"
#include "session/command_line.h"
#include "session/monitor_session.h"

namespace co2 {

// The callbacks given to the metrics and web members use m_session, which is still null while they
// are built. That holds because they look it up when called, so none of them may run before the
// constructor's body has created the session.
HeadlessService::HeadlessService(HeadlessSeams seams, QObject* parent)
    : QObject(parent),
      m_metrics([this] { return MetricsText(metrics()); }),
      m_site({[this] { return webReading(); }, [this]() -> const HistoryStore& { return m_session->history(); },
              [this] { return m_session->clock().now().toMSecsSinceEpoch(); }}),
      m_webEndpoint([this](const HttpRequest& request) { return m_site.answer(request); }),
      m_notifier(std::move(seams.notifier))
{
    // A timer of the event loop: a loop that hangs sends no keep-alive, and
    // the manager restarts the service.
    const auto watchdog = std::chrono::duration_cast<std::chrono::milliseconds>(m_notifier.watchdogInterval());
    if (watchdog.count() > 0) {
        // Half the manager's interval leaves room for one late tick: 30 s gives a keep-alive every
        // 15000 ms. An interval of 1 ms would halve to 0, which start() takes as no watchdog,
        // hence the lower bound of 1.
        m_keepAlive.setInterval(std::max<std::chrono::milliseconds::rep>(1, watchdog.count() / 2));
        connect(&m_keepAlive, &QTimer::timeout, this, [this] { m_notifier.send("WATCHDOG=1"); });
    }
    // The session gets this object as the receiver of its callbacks, so it has to end before the
    // members those callbacks use.
    m_session = std::make_unique<MonitorSession>(std::move(seams.session), *this);
    connect(&m_webEndpoint, &WebEndpoint::stalled, this, [](const QString& reason) {
        JournalLine(JournalPriority::Warning,
                    QStringLiteral("Web: new browsers wait, a connection could not be taken: %1").arg(reason));
    });
    // No one to show a box to: what went wrong is a journal line.
    connect(m_session.get(), &MonitorSession::problem, this,
            [this](const SessionProblem& problem) { m_messages.tell(problem); });
    connect(m_session.get(), &MonitorSession::readingsFlow, this, [this] { m_messages.readingsFlow(); });
    connect(m_session.get(), &MonitorSession::inputOpened, this, &HeadlessService::inputOpened);
    // Both servers close before finished() goes out, so whoever listens to it finds no port still
    // held by this service.
    connect(m_session.get(), &MonitorSession::finished, this, [this] {
        m_metrics.Stop();
        m_webEndpoint.Stop();
        emit finished();
    });
}

HeadlessService::~HeadlessService()
{
    // Done here, in the body, while every member is still alive: the session may still call back
    // into this object as it shuts down.
    m_session->Shutdown();
}

void HeadlessService::start()
{
    // The interval is still the timer's default of 0 when the manager asked for no watchdog.
    // Starting it then would fire at every turn of the event loop.
    if (m_keepAlive.interval() > 0)
        m_keepAlive.start();
    m_session->start();
}

void HeadlessService::reload()
{
    m_session->reload();
}

void HeadlessService::stop()
{
    // Sent before the session begins to stop, so the manager knows that the end is intended
    // however long the stop takes.
    m_notifier.send("STOPPING=1");
    m_session->stop();
}

void HeadlessService::setCaption(const QString& caption)
{
    // Only stored: inputOpened() writes it to the journal, and only when it differs from the bare
    // title.
    m_caption = caption;
}

void HeadlessService::inputOpened()
{
    // The caption names the input just opened: a line at every opening, a
    // reopening of the same sensor too, which tells that the silent sensor
    // was tried again.
    if (m_caption != TitleBaseText())
        JournalLine(JournalPriority::Info, m_caption);
}

void HeadlessService::sessionStarting()
{
    const QString file = m_session->settingsFile();
    // Both values go into one arg() call, which fills the places in a single pass, so a "%2"
    // inside a file name stays as it is.
    JournalLine(JournalPriority::Info, QStringLiteral("%1 without a window; settings file: %2")
                                           .arg(TitleBaseText(), file.isEmpty() ? QStringLiteral("(none)") : file));
}

void HeadlessService::portsOpening()
{
    configureMetrics();
    configureWeb();
}

void HeadlessService::portsOpened()
{
    // Also after a reload: the manager takes a repeated READY=1 as it is.
    m_notifier.send("READY=1");
}

void HeadlessService::drawReading(const ReadingState& reading)
{
    // A temperature or humidity that comes before any CO2 value is not told on its own; it goes
    // out with the first CO2 value.
    if (!reading.Co2Ppm)
        return;
    QString text = QStringLiteral("CO2 %1 ppm").arg(*reading.Co2Ppm);
    // TempTenths is already in the unit in effect, so only the label is chosen here: 234 reads
    // "23.4".
    if (reading.TempTenths)
        text += QStringLiteral(", %1 %2")
                    .arg(*reading.TempTenths / 10.0, 0, 'f', 1)
                    .arg(m_session->settings().settings().InEffect.Celsius ? QStringLiteral("°C")
                                                                           : QStringLiteral("°F"));
    if (!reading.HumidityText.isEmpty())
        text += QStringLiteral(", ") + reading.HumidityText + QStringLiteral(" % RH");
    // The flag turns true here, before webReading() below reads it, so the page is no longer told
    // to wait. The journal gets this line once for each run of readings, again after a time-out.
    if (!std::exchange(m_readingsFlow, true))
        JournalLine(JournalPriority::Info, QStringLiteral("Readings arrive: ") + text);
    // The model with humidity sends it after the first CO2 item: said once.
    if (!reading.HumidityText.isEmpty() && !std::exchange(m_humidityTold, true))
        JournalLine(JournalPriority::Info, QStringLiteral("Readings with humidity: ") + text);
    // Unlike the journal, the manager's status and the open pages are renewed at every reading.
    m_notifier.send(("STATUS=" + text).toStdString());
    m_webEndpoint.broadcast(WebSite::ReadingEvent(webReading()));
}

void HeadlessService::dataTimedOut()
{
    // Cleared before the broadcast, so that the pages are told to wait; it also makes the next
    // reading write "Readings arrive" again.
    m_readingsFlow = false;
    m_notifier.send("STATUS=No reading within the data time-out; reopening the input");
    m_webEndpoint.broadcast(WebSite::ReadingEvent(webReading()));
}

void HeadlessService::note(JournalPriority priority, const QString& text)
{
    JournalLine(priority, text);
}

void HeadlessService::airNotice(const AirNotice& notice, const AirNoticeRules& rules)
{
    // No desktop to show it: the journal has it instead.
    JournalLine(notice.kind == AirNoticeKind::FineAgain ? JournalPriority::Info : JournalPriority::Warning,
                AirNoticeJournalText(notice, rules));
}

namespace {

// Both HTTP sections ([Metrics], [Web]) have the same keys and rules.
template <typename Section>
bool SameListening(const Section& wanted, const Section& current)
{
    // Settings that are off or have a wrong port never count as the same, so the caller goes on to
    // stop its server and to report the error. Equal settings do not prove that the port is open;
    // the callers check that themselves.
    return wanted.Enable && wanted.PortError.isEmpty() && wanted.Port == current.Port
           && wanted.Address == current.Address;
}

// Where a section's server is to listen: none while it is off, or when its
// port or address is wrong, which the journal is told.
template <typename Section>
std::optional<QHostAddress> ListenAddressOf(const Section& wanted, const QString& area)
{
    if (!wanted.Enable)
        return std::nullopt;
    if (!wanted.PortError.isEmpty()) {
        JournalLine(JournalPriority::Error, wanted.PortError);
        return std::nullopt;
    }
    QHostAddress address;
    // Takes a numeric IPv4 or IPv6 address only; a host name is not looked up and ends in the
    // error below.
    if (!address.setAddress(wanted.Address)) {
        JournalLine(JournalPriority::Error, area + QStringLiteral(": not an address: ") + wanted.Address);
        return std::nullopt;
    }
    return address;
}

template <typename Section>
void TellCannotListen(const Section& wanted, const QString& area)
{
    JournalLine(JournalPriority::Error,
                area + QStringLiteral(": cannot listen on %1 port %2").arg(wanted.Address).arg(wanted.Port));
}

}  // namespace

void HeadlessService::configureMetrics()
{
    // Read with the rest of the settings, or again for this opening.
    const MetricsSettings wanted = m_session->settings().settings().Metrics;
    // After a failed attempt the flag is false, so the next opening of the ports tries again even
    // with unchanged settings.
    if (m_metricsListening && SameListening(wanted, m_metricsSettings))
        return;
    m_metricsSettings = wanted;
    // The old server closes before the new address is tried: with only the address changed, the
    // same port could otherwise still be taken by this process.
    m_metrics.Stop();
    m_metricsListening = false;
    const std::optional<QHostAddress> address = ListenAddressOf(wanted, QStringLiteral("Metrics"));
    if (!address)
        return;
    m_metricsListening = m_metrics.Listen(*address, quint16(wanted.Port));
    if (m_metricsListening)
        JournalLine(JournalPriority::Info,
                    QStringLiteral("Metrics on http://%1:%2/metrics").arg(wanted.Address).arg(wanted.Port));
    else
        TellCannotListen(wanted, QStringLiteral("Metrics"));
}

void HeadlessService::configureWeb()
{
    const WebSettings wanted = m_session->settings().settings().Web;
    // Open pages keep their streams when nothing changed.
    if (m_webEndpoint.listening() && SameListening(wanted, m_webSettings))
        return;
    m_webSettings = wanted;
    m_webEndpoint.Stop();
    const std::optional<QHostAddress> address = ListenAddressOf(wanted, QStringLiteral("Web"));
    if (!address)
        return;
    if (!m_webEndpoint.Listen(*address, quint16(wanted.Port))) {
        TellCannotListen(wanted, QStringLiteral("Web"));
        return;
    }
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: "::1" with
    // port 8080 becomes "[::1]:8080".
    JournalLine(JournalPriority::Info, QStringLiteral("Live page on http://%1/")
                                           .arg(address->protocol() == QAbstractSocket::IPv6Protocol
                                                    ? QStringLiteral("[%1]:%2").arg(wanted.Address).arg(wanted.Port)
                                                    : QStringLiteral("%1:%2").arg(wanted.Address).arg(wanted.Port)));
    // Reached only once the page is served, so a service without the page does not read the saved
    // files.
    loadSavedReadings();
}

void HeadlessService::loadSavedReadings()
{
    // Once a run: the live readings are recorded from the start, and the
    // saved ones do not change under a running service but by its own saves.
    if (m_savedLoad)
        return;
    const Settings& s = m_session->settings().settings();
    const LogEnvironment& log = m_session->logEnvironment();
    const QString folder = SaveFolderPath(log.saveFolder(), log.settingsFolder());
    const QString dateFormat = s.InEffect.DateFormat;
    HistoryStore& store = m_session->history();
    const qint64 now = m_session->clock().now().toMSecsSinceEpoch();
    // One boundary serves both the load and the SummarizedFiles handed to the store, so the two
    // agree on which readings are summarized.
    const qint64 summarizeBefore = store.summarizeBefore(now - WholeReadingsMs);
    // Kept after the load has ended, since a non-null pointer is what marks it as done. The
    // handler runs later, so it holds its own copies of the folder, format and boundary rather
    // than references to these locals.
    m_savedLoad = std::make_unique<SavedFolderLoad>(
        folder, dateFormat, now + FutureToleranceMs, summarizeBefore, store.beginLoad(),
        SavedFolderLoad::Handlers{
            {}, [this, source = SummarizedFiles{folder, dateFormat, summarizeBefore, {}}](SavedFolder& read) mutable {
                source.files = std::move(read.spans);
                // Counted before the points are moved into the store, after which the vector's
                // size can no longer be relied on.
                const std::size_t count = read.points.size();
                m_session->history().finishLoad(std::move(read.points), std::move(read.older), std::move(source));
                JournalLine(JournalPriority::Info, QStringLiteral("Live page: the chart holds %1 readings of the saved "
                                                                  "files and this run, %2 files unreadable")
                                                       .arg(count)
                                                       .arg(read.brokenFiles.size()));
            }});
}

WebReading HeadlessService::webReading() const
{
    MonitorSession& session = *m_session;
    const ReadingState& reading = session.reading();
    const Settings& settings = session.settings().settings();
    WebReading r;
    r.waiting = !m_readingsFlow;
    // The value and its time go out together or not at all, so a page never gets a CO2 value it
    // cannot place in time.
    if (reading.Co2Ppm && reading.Co2Time.isValid()) {
        r.co2Ppm = *reading.Co2Ppm;
        r.timeMsecs = reading.Co2Time.toMSecsSinceEpoch();
        // A local time would be written without its offset. Converting it to a fixed offset keeps
        // the same clock time and adds the ending, "+09:00" for nine hours east of UTC.
        r.timeText = reading.Co2Time.toOffsetFromUtc(reading.Co2Time.offsetFromUtc()).toString(Qt::ISODate);
    }
    r.celsius = settings.InEffect.Celsius;
    if (reading.TempTenths)
        r.temperature = *reading.TempTenths / 10.0;
    // Stays unset when the sensor sends no humidity, rather than reading as 0; 4520 hundredths
    // become 45.2.
    if (reading.HumidityHundredths)
        r.humidityPercent = *reading.HumidityHundredths / 100.0;
    r.band = reading.Band;
    r.bandColors = {settings.AlartColor.Level0, settings.AlartColor.Level1, settings.AlartColor.Level2};
    r.levels = settings.InEffect.Levels;
    r.sensor = reading.DeviceLabel;
    return r;
}

MetricsSnapshot HeadlessService::metrics() const
{
    MonitorSession& session = *m_session;
    const ReadingState& reading = session.reading();
    MetricsSnapshot m;
    if (reading.Co2Ppm && reading.Co2Time.isValid()) {
        m.co2Ppm = *reading.Co2Ppm;
        m.lastReadingMsecsSinceEpoch = reading.Co2Time.toMSecsSinceEpoch();
    }
    // Celsius whatever unit the user has chosen, unlike webReading(), so a recorded series does
    // not jump when that setting changes.
    m.temperatureCelsius = reading.TempCelsius;
    m.humidityHundredths = reading.HumidityHundredths;
    m.framesReceived = session.frameCounts().received;
    m.framesInvalid = session.frameCounts().invalid;
    m.relayClients = session.relay().server().isActive() ? session.relay().server().clientCount() : 0;
    // There is no publisher when nothing is published over MQTT; both counts then keep the
    // snapshot's defaults.
    if (const MqttPublishing* publisher = session.mqtt().publisher()) {
        m.mqttPublished = publisher->published();
        m.mqttDropped = publisher->dropped();
    }
    return m;
}

}  // namespace co2
