/*
 * Serves the program's current numbers as plain text over HTTP. Listen creates the listening
 * socket, whose clients go to accept; that enforces the limit, starts the timeout and connects the
 * socket to answer. Once the headers are complete, answer calls m_gather for a metrics request,
 * writes one response and closes. The connection count covers accepted sockets until they are
 * destroyed, not just until they disconnect.
 */
#include "service/metrics_endpoint.h"

#include <QTcpSocket>
#include <QTimer>

#include "relay/listening_socket.h"

namespace co2 {

namespace {

inline constexpr qint64 LongestRequest = 8192;
inline constexpr int ClientTimeoutMs = 5000;

// Writes the help line, the type line and the sample; labels must bring its own braces. A reading
// of 812 ends in the line "co2monitor_co2_ppm 812".
void gauge(QByteArray& out, const char* name, const char* help, const QByteArray& labels, double value,
           const char* type = "gauge")
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n' + name + labels + ' '
           + QByteArray::number(value, 'g', 10) + '\n';
}

}  // namespace

QByteArray MetricsText(const MetricsSnapshot& m)
{
    QByteArray out;
    // A value not known yet is left out, since a 0 would look like a real reading.
    if (m.co2Ppm)
        gauge(out, "co2monitor_co2_ppm", "The last CO2 reading in ppm.", {}, *m.co2Ppm);
    if (m.temperature)
        gauge(out, "co2monitor_temperature", "The last temperature reading.",
              m.celsius ? "{unit=\"celsius\"}" : "{unit=\"fahrenheit\"}", *m.temperature);
    if (m.lastReadingAgeSeconds)
        gauge(out, "co2monitor_last_reading_age_seconds", "Seconds since the last CO2 reading.", {},
              *m.lastReadingAgeSeconds);
    gauge(out, "co2monitor_frames_received_total", "Frames received from the sensor or a relay.", {},
          double(m.framesReceived), "counter");
    gauge(out, "co2monitor_frames_invalid_total", "Frames that were not valid even descrambled.", {},
          double(m.framesInvalid), "counter");
    gauge(out, "co2monitor_relay_clients", "Clients of the relay server.", {}, m.relayClients);
    gauge(out, "co2monitor_mqtt_published_total", "MQTT messages the broker acknowledged.", {}, double(m.mqttPublished),
          "counter");
    gauge(out, "co2monitor_mqtt_dropped_total", "MQTT messages dropped while the broker was away.", {},
          double(m.mqttDropped), "counter");
    return out;
}

MetricsEndpoint::MetricsEndpoint(std::function<MetricsSnapshot()> gather, QObject* parent)
    : QObject(parent), m_gather(std::move(gather))
{}

MetricsEndpoint::~MetricsEndpoint()
{
    Stop();  // while the connection count is still there to follow it
}

bool MetricsEndpoint::Listen(const QHostAddress& address, quint16 port)
{
    Stop();
    m_server = new ListeningSocket(this);
    connect(m_server, &ListeningSocket::connected, this, &MetricsEndpoint::accept);
    if (m_server->listen(address, port))
        return true;
    // Dropping the failed socket makes port() return 0 again.
    Stop();
    return false;
}

void MetricsEndpoint::Stop()
{
    delete m_server;  // its pending sockets with it
    m_server = nullptr;
}

quint16 MetricsEndpoint::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void MetricsEndpoint::accept(QTcpSocket* socket)
{
    // A refused socket never reaches the increment below, nor the connection that would take it
    // off the count.
    if (m_connections >= MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connections;
    // A socket is destroyed once, however it ends, so a timeout and a disconnect together still
    // subtract only one.
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The time runs from acceptance and is not extended by arriving data, so a client sending byte
    // by byte is cut off too. With the socket as context, the timer does nothing once the socket
    // is gone.
    QTimer::singleShot(ClientTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void MetricsEndpoint::answer(QTcpSocket* socket)
{
    // More data may arrive after the response was written; it must not bring a second one.
    if (socket->property("answered").toBool())
        return;
    // The request line and headers end with an empty line.
    QByteArray request = socket->peek(LongestRequest);
    // Peeking leaves the bytes in place, so each call sees the request from its start, however it
    // was split. Without an empty line it waits for more, up to 8192 bytes.
    if (!request.contains("\r\n\r\n") && !request.contains("\n\n")) {
        if (request.size() >= LongestRequest)
            socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    // "GET /metrics HTTP/1.1" splits into three words, of which the first two decide.
    // "/metrics?x=1" is accepted, "/metricsx" gets the 404.
    const QList<QByteArray> words = request.left(request.indexOf('\n')).trimmed().split(' ');
    QByteArray status = "404 Not Found";
    QByteArray body = "Not found\n";
    QByteArray type = "text/plain; charset=utf-8";
    if (words.size() >= 2 && words[0] == "GET" && (words[1] == "/metrics" || words[1].startsWith("/metrics?"))) {
        status = "200 OK";
        body = MetricsText(m_gather());
        type = "text/plain; version=0.0.4; charset=utf-8";
    }
    socket->write("HTTP/1.0 " + status + "\r\nContent-Type: " + type
                  + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Qt closes the connection only after the pending response has been written.
    socket->disconnectFromHost();
}

}  // namespace co2
