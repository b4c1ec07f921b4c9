/*
 * Takes each socket from the listening socket into the list of connections, with a callback that
 * answers its requests by path and method. The page function runs only once a request has passed
 * those checks, so its figures are made for that answer and not kept. Listen, a failed Listen and
 * the destructor share one teardown, Stop.
 */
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
    // Deleting null does nothing, so Stop also serves before the first Listen and after a failed
    // one.
    delete m_server;  // its pending sockets with it
    m_server = nullptr;
    m_connections.closeAll();
}

quint16 MetricsEndpoint::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void MetricsEndpoint::accept(QTcpSocket* socket)
{
    // With 16 open, the 17th takes the place of the one at the front of the list.
    if (m_connections.size() >= MaxConnections)
        m_connections.list().front()->drop();  // ends it, and so takes it off the list
    m_connections.open(
        socket, [this](const HttpRequest& request) { return answer(request); }, m_idleLimit);
}

HttpAnswer MetricsEndpoint::answer(const HttpRequest& request) const
{
    const bool reads = request.method == "GET" || request.method == "HEAD";
    // The page, and the server as a whole ("OPTIONS *", CONNECT), take
    // nothing but reads.
    const bool page = request.path == "/metrics";
    // A POST to /metrics ends here with 405, while a POST to /other goes on to the 404 below.
    if ((page || request.path.isEmpty() || request.path == "*") && !reads)
        return {405, PlainText, "Method not allowed\n", "Allow: GET, HEAD\r\n"};
    if (!page)
        return {404, PlainText, "Not found\n", {}};
    return {200, "text/plain; version=0.0.4; charset=utf-8", m_page(), {}};
}

}  // namespace co2
