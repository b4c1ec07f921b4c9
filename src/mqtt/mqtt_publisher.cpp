/*
 * Callers on other threads only set flags and queue messages under m_mutex; one thread does the
 * network work with the mosquitto client. Its loop starts a connect, lets mosquitto_loop finish it
 * and, once the broker has said yes, sends what is due: discovery, then availability, then queued
 * readings. The library's callbacks run inside mosquitto_loop on that same thread, so the
 * bookkeeping of a connection needs no lock. A failed connection leads to a growing pause and
 * another try; the destructor stops the loop, which takes its leave of the broker if it is
 * connected.
 */
#include "mqtt/mqtt_publisher.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <unistd.h>

#include "core/visible_text.h"
#include "mqtt/password_file.h"

namespace co2 {

namespace {

inline constexpr int KeepAliveSeconds = 30;
// The longest wait for the socket in one turn of the loop. As enqueue wakes nobody, it is also
// about how long a new message or a stop goes unnoticed on an idle connection.
inline constexpr int LoopWaitMs = 20;
inline constexpr int FlushAtStopMs = 1000;

void initialiseLibraryOnce()
{
    [[maybe_unused]] static const int initialised = mosquitto_lib_init();
}

// Call it straight after the failing library call: for MOSQ_ERR_ERRNO the text comes from errno,
// which a later call may overwrite.
QString reason(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_EAI)
        return QStringLiteral("the host name does not resolve");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings settings, QString sensorId, MqttDevice device, QObject* context,
                             MqttReport report, int connectTimeoutMs)
    : m_settings(std::move(settings)),
      m_sensorId(std::move(sensorId)),
      m_connectTimeoutMs(connectTimeoutMs),
      m_context(context),
      m_report(std::move(report)),
      m_device(std::move(device))
{
    initialiseLibraryOnce();
    if (!makeClient()) {
        tell(QStringLiteral("MQTT: the client could not be made"), true);
        return;
    }
    // Started here and not in the initialiser list: m_thread is declared before the mutex, the
    // queue and the atomics that run uses at once.
    m_thread = std::thread([this] { run(); });
}

// Replaces the client, and with it all messages the old one still held. Runs in the constructor
// before the thread starts, later only on the thread itself. On failure m_mosq is null, so the
// destructor does not destroy a client twice.
bool MqttPublisher::makeClient()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    // Unique per process: two programs with one id would throw each other out.
    const QByteArray clientId = QStringLiteral("co2monitor-%1-%2").arg(m_sensorId).arg(::getpid()).left(200).toUtf8();
    m_mosq = mosquitto_new(clientId.constData(), true, this);
    if (!m_mosq)
        return false;
    mosquitto_connect_callback_set(
        m_mosq, [](mosquitto*, void* self, int rc) { static_cast<MqttPublisher*>(self)->onConnect(rc); });
    mosquitto_disconnect_callback_set(
        m_mosq, [](mosquitto*, void* self, int rc) { static_cast<MqttPublisher*>(self)->onDisconnect(rc); });
    mosquitto_publish_callback_set(m_mosq,
                                   [](mosquitto*, void* self, int) { static_cast<MqttPublisher*>(self)->onPublish(); });
    // The will travels in the connect packet, so each new client needs it before connecting. 7 is
    // the length of "offline"; it is retained like the messages of sendAvailability and so
    // replaces a retained "online".
    const QByteArray will = AvailabilityTopic(m_settings, m_sensorId).toUtf8();
    mosquitto_will_set(m_mosq, will.constData(), 7, "offline", 1, true);
    return true;
}

MqttPublisher::~MqttPublisher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Wakes a retry pause, which may be as long as a minute. The join must come before the
    // destroy, as the thread uses the client to its last step.
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

void MqttPublisher::PublishReading(const MqttReading& reading)
{
    {
        // Set before the reading is queued: when the thread takes the reading out it finds m_live
        // true, unless SensorSilent has come since, and can say "online" first.
        const std::lock_guard lock(m_mutex);
        m_described = true;
        m_live = true;
    }
    enqueue(MqttMessage{ReadingTopic(m_settings, m_sensorId), ReadingPayload(reading), m_settings.Retain});
}

void MqttPublisher::SetDevice(const MqttDevice& device)
{
    // Only marks the change; the next sendQueued on a live connection announces it. An equal
    // device costs nothing, so this may be called again and again.
    const std::lock_guard lock(m_mutex);
    if (device == m_device)
        return;
    m_device = device;
    m_deviceChanged = true;
}

void MqttPublisher::SensorSilent()
{
    const std::lock_guard lock(m_mutex);
    m_live = false;
}

void MqttPublisher::Retire()
{
    // Read only in endOrderly, so it has an effect just when it is called before the destructor.
    const std::lock_guard lock(m_mutex);
    m_retired = true;
}

void MqttPublisher::enqueue(MqttMessage message)
{
    const std::lock_guard lock(m_mutex);
    if (m_queue.size() >= QueueLimit) {
        m_queue.pop_front();  // the newest readings matter most
        ++m_dropped;
    }
    m_queue.push_back(std::move(message));
}

bool MqttPublisher::waitOrStop(int ms)
{
    // True means stop. The condition is also checked before waiting, so a stop set earlier returns
    // at once.
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

void MqttPublisher::run()
{
    int retryMs = FirstRetryMs;
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
        }
        // Neither connected nor waiting for an answer: a new attempt is due. While an answer is
        // pending, the turns below drive the handshake and sendQueued does nothing.
        if (!m_connected && !m_connackPending) {
            if (!connectOnce()) {
                if (waitOrStop(retryMs))
                    break;
                // The pauses run 1000, 2000, 4000 and so on to 32000 ms, then stay at 60000, as
                // 64000 is over the limit.
                retryMs = std::min(retryMs * 2, LongestRetryMs);
                continue;
            }
            m_connackPending = true;
            m_answered = false;
            m_connectStarted = std::chrono::steady_clock::now();
        }
        sendQueued();
        // Remembered before the call, because the callbacks inside mosquitto_loop clear
        // m_connackPending. Together with m_answered it keeps a refusal that onConnect has told
        // from being told again as a closed connection.
        const bool handshaking = m_connackPending;
        const int rc = mosquitto_loop(m_mosq, LoopWaitMs, 1);
        if (rc == MOSQ_ERR_SUCCESS && m_connackPending
            && std::chrono::steady_clock::now() - m_connectStarted >= std::chrono::milliseconds(m_connectTimeoutMs)) {
            tell(QStringLiteral("MQTT: cannot connect to %1:%2: no answer from the broker within %3 s")
                     .arg(m_settings.Host)
                     .arg(m_settings.Port)
                     .arg(double(m_connectTimeoutMs) / 1000.0),
                 true);
            // Sends what it can and closes the socket; the next connect
            // starts afresh.
            mosquitto_disconnect(m_mosq);
            mosquitto_loop(m_mosq, 0, 1);
            // Without this the next turn would wait on instead of connecting. Nothing was handed
            // over during this attempt, as sendQueued waits for m_connected, so the same client
            // can serve the next one.
            m_connackPending = false;
            if (waitOrStop(retryMs))
                break;
            retryMs = std::min(retryMs * 2, LongestRetryMs);
            continue;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // A TLS handshake or a broker that drops the connection before
            // its answer fails here, not in the connect. The disconnect
            // callback has run by now.
            if (handshaking && !m_answered) {
                const QString why = rc == MOSQ_ERR_CONN_LOST
                                        ? QStringLiteral("the connection was closed before the broker answered")
                                        : reason(rc);
                tell(QStringLiteral("MQTT: cannot connect to %1:%2: %3")
                         .arg(m_settings.Host)
                         .arg(m_settings.Port)
                         .arg(why),
                     true);
            }
            m_connected = false;
            m_connackPending = false;
            // The client would send what it still held at the next
            // connect, old readings in a burst: a new one holds nothing.
            if (!makeClient()) {
                tell(QStringLiteral("MQTT: the client could not be made"), true);
                return;
            }
            if (waitOrStop(retryMs))
                break;
            retryMs = std::min(retryMs * 2, LongestRetryMs);
            continue;
        }
        // The pause shrinks back only after the broker has accepted: one that opens the socket and
        // then refuses still meets growing pauses.
        if (m_connected)
            retryMs = FirstRetryMs;
    }
    if (m_connected)
        endOrderly();
}

// Both waits count turns, 1000 / 20 = 50 at most, not the clock; a turn ends early when the socket
// is busy, so they can be shorter than a second. Each also ends when the connection is lost.
void MqttPublisher::endOrderly()
{
    // What waits is handed over for a moment, then the availability says so
    // itself (the will is for a program that dies), or a retired id's
    // retained messages are cleared.
    for (int waited = 0; waited < FlushAtStopMs && m_connected; waited += LoopWaitMs) {
        sendQueued();
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty() && m_inFlight == 0)
                break;
        }
        mosquitto_loop(m_mosq, LoopWaitMs, 1);
    }
    bool retired = false;
    {
        const std::lock_guard lock(m_mutex);
        retired = m_retired;
    }
    // A retired id gets no "offline", since that retained message would itself stay behind on the
    // broker.
    const std::vector<MqttMessage> last = retired ? ForgetMessages(m_settings, m_sensorId)
                                                  : std::vector<MqttMessage>{{AvailabilityTopic(m_settings, m_sensorId),
                                                                              QByteArrayLiteral("offline"), true}};
    for (const MqttMessage& m : last)
        handOver(m);
    for (int waited = 0; waited < FlushAtStopMs && m_connected && m_inFlight > 0; waited += LoopWaitMs)
        mosquitto_loop(m_mosq, LoopWaitMs, 1);
    // An orderly disconnect makes the broker discard the will, so "offline" had to be published
    // before it.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop(m_mosq, LoopWaitMs, 1);
}

// True means only that the connect has begun; the broker's answer comes later through onConnect.
// Each failure is told here, and run just pauses and tries again.
bool MqttPublisher::connectOnce()
{
    if (!m_settings.Username.isEmpty()) {
        QByteArray password;
        bool withPassword = false;
        if (!m_settings.PasswordFile.isEmpty()) {
            // Read at every attempt: a file whose rights were mended is used.
            const PasswordOrError read = ReadPasswordFile(m_settings.PasswordFile);
            if (!read.password) {
                tell(read.error, true);
                return false;
            }
            password = *read.password;
            withPassword = true;
        }
        const QByteArray user = m_settings.Username.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), withPassword ? password.constData() : nullptr);
        // The library has its own copy by now. The result of ReadPasswordFile is gone too, so this
        // array alone holds the bytes and fill overwrites them in place instead of detaching a
        // copy.
        password.fill('\0');
    }
    if (!m_settings.TLSCAFile.isEmpty()) {
        const QByteArray ca = QFile::encodeName(m_settings.TLSCAFile);
        const int rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            tell(QStringLiteral("MQTT: cannot use the CA file %1: %2").arg(m_settings.TLSCAFile, reason(rc)), true);
            return false;
        }
    }
    const QByteArray host = m_settings.Host.toUtf8();
    // Keeps an error left by an earlier call out of the text that reason makes.
    errno = 0;
    // Not the blocking connect: a host that drops the handshake would hold
    // this thread, and so a reload or the stop, for minutes. The loop below
    // finishes the connect and gives up after the connect time-out.
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_settings.Port, KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        tell(QStringLiteral("MQTT: cannot connect to %1:%2: %3")
                 .arg(m_settings.Host)
                 .arg(m_settings.Port)
                 .arg(reason(rc)),
             true);
        return false;
    }
    return true;
}

void MqttPublisher::onConnect(int rc)
{
    m_connackPending = false;
    m_answered = true;
    if (rc != 0) {
        tell(QStringLiteral("MQTT: %1:%2 refused the connection: %3")
                 .arg(m_settings.Host)
                 .arg(m_settings.Port)
                 .arg(QString::fromUtf8(mosquitto_connack_string(rc))),
             true);
        mosquitto_disconnect(m_mosq);
        return;
    }
    m_connected = true;
    // The count starts again so that a lost acknowledgement cannot stop
    // publishing.
    m_inFlight = 0;
    m_discoverySent = false;
    // Forces a fresh availability message even if nothing changed here: the broker may have sent
    // the will meanwhile and now retain "offline".
    m_liveSaid.reset();
    // Comes before the count is read, so that its own drops are in the report: with 5 messages
    // waiting, 4 go and the text says 4 more were dropped.
    keepNewestReadingOnly();
    QString text = QStringLiteral("MQTT: connected to %1:%2").arg(m_settings.Host).arg(m_settings.Port);
    const quint64 dropped = m_dropped;
    if (dropped > m_droppedTold)
        text += QStringLiteral("; %1 messages were dropped while it was away").arg(dropped - m_droppedTold);
    m_droppedTold = dropped;
    tell(text, false);
    // The announcement, the availability and the newest reading follow in
    // sendQueued, in that order.
}

// Only PublishReading fills the queue, so its last message is the newest reading.
void MqttPublisher::keepNewestReadingOnly()
{
    const std::lock_guard lock(m_mutex);
    if (m_queue.size() <= 1)
        return;
    m_dropped += m_queue.size() - 1;
    m_queue.erase(m_queue.begin(), m_queue.end() - 1);
}

void MqttPublisher::onDisconnect(int rc)
{
    // The old value tells a lost connection from an attempt that never got through, which run
    // reports itself. An rc of 0 is a disconnect asked for here.
    const bool was = m_connected.exchange(false);
    m_connackPending = false;
    if (was && rc != 0)
        tell(QStringLiteral("MQTT: lost the connection to %1:%2; retrying").arg(m_settings.Host).arg(m_settings.Port),
             true);
}

void MqttPublisher::onPublish()
{
    // At QoS 1 this is the broker's acknowledgement. Discovery and availability messages are
    // counted as well as readings.
    if (m_inFlight > 0)
        --m_inFlight;
    ++m_published;
}

void MqttPublisher::sendDiscovery()
{
    MqttDevice device;
    {
        // Copy and flag change under one lock: a SetDevice that comes during the sending sets the
        // flag again and leads to another announcement.
        const std::lock_guard lock(m_mutex);
        device = m_device;
        m_deviceChanged = false;
    }
    for (const MqttMessage& m : DiscoveryMessages(m_settings, m_sensorId, device))
        handOver(m);
    m_discoverySent = true;
}

void MqttPublisher::sendAvailability()
{
    bool live = false;
    {
        const std::lock_guard lock(m_mutex);
        live = m_live;
    }
    // An empty m_liveSaid equals neither value, so the first call in a connection always goes on
    // to publish.
    if (m_liveSaid == live)
        return;
    const MqttMessage m{AvailabilityTopic(m_settings, m_sensorId),
                        live ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), true};
    // A refused message counts as said, or it would be tried again at each turn; after NotNow the
    // next call tries again.
    if (handOver(m) != HandOver::NotNow)
        m_liveSaid = live;
}

MqttPublisher::HandOver MqttPublisher::handOver(const MqttMessage& m)
{
    const QByteArray topic = m.topic.toUtf8();
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.constData(), int(m.payload.size()), m.payload.constData(),
                                     1, m.retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        ++m_inFlight;
        return HandOver::Taken;
    }
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_NOMEM)
        return HandOver::NotNow;
    // The library will never take this one: trying it again would hold up
    // every message behind it. It is counted with the dropped ones, but told
    // on its own, once for each topic.
    ++m_dropped;
    // Raised along with m_dropped, so the difference that onConnect reports stays as it was.
    ++m_droppedTold;
    if (std::find(m_refusedTopics.begin(), m_refusedTopics.end(), m.topic) == m_refusedTopics.end()) {
        m_refusedTopics.push_back(m.topic);
        tell(QStringLiteral("MQTT: a message for \"%1\" cannot be sent: %2; such messages are dropped")
                 .arg(VisibleText(m.topic), reason(rc)),
             true);
    }
    return HandOver::Refused;
}

void MqttPublisher::sendQueued()
{
    if (!m_connected)
        return;
    bool announce = false;
    {
        const std::lock_guard lock(m_mutex);
        announce = m_described && (m_deviceChanged || !m_discoverySent);
    }
    if (announce && m_settings.Discovery)
        sendDiscovery();
    sendAvailability();
    // Beyond 100 unacknowledged messages the rest stays in our own queue, where QueueLimit bounds
    // it.
    while (m_inFlight < InFlightLimit) {
        MqttMessage m;
        bool live = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return;
            m = std::move(m_queue.front());
            m_queue.pop_front();
            live = m_live;
        }
        // A reading published once the sensor is back may have come while
        // "offline" was on its way: "online" goes first, never after it.
        if (live && m_liveSaid != live)
            sendAvailability();
        if (handOver(m) == HandOver::NotNow) {
            // It waits for the next connection, first in line.
            const std::lock_guard lock(m_mutex);
            m_queue.push_front(std::move(m));
            return;
        }
    }
}

// Called on the publisher's thread, or in the constructor before that starts, so m_lastReport
// needs no lock. Only a repeat of the last text is held back: a broker away for hours gives one
// line, not one for each retry.
void MqttPublisher::tell(const QString& text, bool error)
{
    if (text == m_lastReport)
        return;
    m_lastReport = text;
    if (!m_context)
        return;
    // The call may run after the publisher is gone, so it carries copies of the function and the
    // text and never touches this.
    QMetaObject::invokeMethod(
        m_context,
        [report = m_report, text, error] {
            if (report)
                report(text, error);
        },
        Qt::QueuedConnection);
}

}  // namespace co2
