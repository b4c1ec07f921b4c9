#include "service/metrics_endpoint.h"

#include <QTcpSocket>
#include <algorithm>

#include "relay/listening_socket.h"

namespace co2 {

namespace {

const QByteArray PlainText = "text/plain; charset=utf-8";

}  // namespace

MetricsEndpoint::MetricsEndpoint(std::function<QByteArray()> page, QObject* parent)
    : QObject(parent), m_page(std::move(page))
{}

MetricsEndpoint::~MetricsEndpoint()
{
    Stop();
}

bool MetricsEndpoint::Listen(const QHostAddress& address, quint16 port)
{
    Stop();
    m_server = new ListeningSocket(this);
    connect(m_server, &ListeningSocket::connected, this, &MetricsEndpoint::accept);
    if (m_server->listen(address, port))
        return true;
    Stop();
    return false;
}

void MetricsEndpoint::Stop()
{
    delete m_server;  // its pending sockets with it
    m_server = nullptr;
    const std::list<HttpConnection*> open = std::move(m_connections);
    m_connections.clear();
    for (HttpConnection* connection : open)
        delete connection;
}

quint16 MetricsEndpoint::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void MetricsEndpoint::accept(QTcpSocket* socket)
{
    if (int(m_connections.size()) >= MaxConnections)
        m_connections.front()->drop();  // ends it, and so takes it off the list
    auto* connection = new HttpConnection(
        socket, [this](const HttpRequest& request) { return answer(request); }, m_idleLimit, this);
    m_connections.push_back(connection);
    connect(connection, &HttpConnection::active, this, [this, connection] {
        const auto at = std::find(m_connections.begin(), m_connections.end(), connection);
        if (at != m_connections.end())
            m_connections.splice(m_connections.end(), m_connections, at);
    });
    connect(connection, &HttpConnection::ended, this, [this, connection] {
        m_connections.remove(connection);
        connection->deleteLater();
    });
}

HttpAnswer MetricsEndpoint::answer(const HttpRequest& request) const
{
    const bool reads = request.method == "GET" || request.method == "HEAD";
    // The page, and the server as a whole ("OPTIONS *", CONNECT), take
    // nothing but reads.
    const bool page = request.path == "/metrics";
    if ((page || request.path.isEmpty() || request.path == "*") && !reads)
        return {405, PlainText, "Method not allowed\n", "Allow: GET, HEAD\r\n"};
    if (!page)
        return {404, PlainText, "Not found\n", {}};
    return {200, "text/plain; version=0.0.4; charset=utf-8", m_page(), {}};
}

}  // namespace co2
