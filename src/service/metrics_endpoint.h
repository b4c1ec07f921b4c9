#pragma once

#include <QHostAddress>
#include <QObject>
#include <functional>
#include <optional>

// What sets an endpoint up comes with it.

class QTcpSocket;

namespace co2 {

class ListeningSocket;

// What the endpoint reports, gathered at each request.
struct MetricsSnapshot {
    std::optional<double> co2Ppm;
    std::optional<double> temperature;
    bool celsius = true;
    std::optional<double> lastReadingAgeSeconds;
    quint64 framesReceived = 0;
    quint64 framesInvalid = 0;
    int relayClients = 0;
    quint64 mqttPublished = 0;
    quint64 mqttDropped = 0;
};
QByteArray MetricsText(const MetricsSnapshot& snapshot);

// A minimal HTTP/1.0 responder: GET /metrics gives the text, anything else
// 404. A request is read up to a small bound, a client that says nothing is
// dropped after a few seconds, and connections beyond a few at once are
// closed as they come, so no client can hold memory, a slot or the process's
// descriptors.
class MetricsEndpoint final : public QObject {
    Q_OBJECT
public:
    explicit MetricsEndpoint(std::function<MetricsSnapshot()> gather, QObject* parent = nullptr);
    ~MetricsEndpoint() override;

    // Stops any previous listening first. False when the address or port
    // cannot be used.
    bool Listen(const QHostAddress& address, quint16 port);
    void Stop();
    quint16 port() const;

    // Connections answered at once; a collector asks once in a while.
    static constexpr int MaxConnections = 16;

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    std::function<MetricsSnapshot()> m_gather;
    ListeningSocket* m_server = nullptr;
    int m_connections = 0;
};

}  // namespace co2
