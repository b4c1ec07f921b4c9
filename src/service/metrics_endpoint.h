#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <chrono>
#include <functional>
#include <list>

#include "service/http_connection.h"
#include "service/http_connections.h"

class QTcpSocket;

namespace co2 {

class ListeningSocket;

// Serves one page over HTTP/1.1 (and 1.0): GET and HEAD of /metrics give
// the page, another method 405, another path 404, a request it cannot read
// 400, 414 or 431. Connections are kept alive as the client asks. A
// request is read up to a small bound, a connection without a byte either
// way for a few seconds is closed, and at most a few are open at once:
// when that many are, the longest idle one is closed for a new one, so
// idle clients cannot lock a collector out nor hold memory or the
// process's descriptors.
class MetricsEndpoint final : public QObject {
    Q_OBJECT
public:
    // `page` makes the page at each GET or HEAD of it.
    explicit MetricsEndpoint(std::function<QByteArray()> page, QObject* parent = nullptr);
    ~MetricsEndpoint() override;

    // Stops any previous listening first. False when the address or port
    // cannot be used.
    bool Listen(const QHostAddress& address, quint16 port);
    // Stops listening and closes every connection.
    void Stop();
    quint16 port() const;
    int connectionCount() const { return m_connections.size(); }

    // Connections open at once; a collector asks once in a while.
    static constexpr int MaxConnections = 16;
    static constexpr std::chrono::milliseconds DefaultIdleLimit{5000};
    void setIdleLimit(std::chrono::milliseconds limit) { m_idleLimit = limit; }

private:
    void accept(QTcpSocket* socket);
    HttpAnswer answer(const HttpRequest& request) const;

    std::function<QByteArray()> m_page;
    ListeningSocket* m_server = nullptr;
    HttpConnections m_connections{*this};
    std::chrono::milliseconds m_idleLimit = DefaultIdleLimit;
};

}  // namespace co2
