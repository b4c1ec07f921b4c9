#include "service/web_endpoint.h"

#include <QTcpSocket>
#include <algorithm>
#include <sys/resource.h>
#include <vector>

#include "relay/listening_socket.h"

namespace co2 {

WebEndpoint::WebEndpoint(HttpConnection::Answerer answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer)), m_streamCap(StreamCapFor(MaxStreams))
{
    m_heartbeat.setInterval(HeartbeatInterval);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { broadcast(": still here\n\n"); });
}

WebEndpoint::~WebEndpoint()
{
    Stop();
}

bool WebEndpoint::Listen(const QHostAddress& address, quint16 port)
{
    Stop();
    m_server = new ListeningSocket(this);
    connect(m_server, &ListeningSocket::connected, this, &WebEndpoint::accept);
    connect(m_server, &ListeningSocket::stalled, this, &WebEndpoint::stalled);
    if (!m_server->listen(address, port)) {
        Stop();
        return false;
    }
    m_heartbeat.start();
    return true;
}

void WebEndpoint::Stop()
{
    m_heartbeat.stop();
    delete m_server;  // its pending sockets with it
    m_server = nullptr;
    m_connections.closeAll();
}

quint16 WebEndpoint::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

int WebEndpoint::StreamCapFor(int most)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return most;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 4, 1, rlim_t(most)));
}

int WebEndpoint::streamCount() const
{
    return int(std::count_if(m_connections.list().begin(), m_connections.list().end(),
                             [](const HttpConnection* c) { return c->streaming(); }));
}

void WebEndpoint::broadcast(const QByteArray& event)
{
    // A slow stream is dropped while sending, and so leaves the list.
    const std::vector<HttpConnection*> streams(m_connections.list().begin(), m_connections.list().end());
    for (HttpConnection* connection : streams)
        connection->sendEvent(event);
}

void WebEndpoint::accept(QTcpSocket* socket)
{
    // Room that streams leave unused takes connections whose request is
    // still to come: a crowd of pages coming back at once after a restart
    // all find a place, and the total stays bounded.
    if (m_connections.size() >= m_streamCap + MaxRequestConnections) {
        const auto idlest = std::find_if(m_connections.list().begin(), m_connections.list().end(),
                                         [](const HttpConnection* c) { return !c->streaming(); });
        (*idlest)->drop();  // ends it, and so takes it off the list
    }
    m_connections.open(
        socket, [this](const HttpRequest& request) { return answerOf(request); }, m_idleLimit);
}

HttpAnswer WebEndpoint::answerOf(const HttpRequest& request)
{
    HttpAnswer answer = m_answer(request);
    if (answer.eventStream && request.method != "HEAD" && streamCount() >= m_streamCap)
        return {503, "text/plain; charset=utf-8", "Too many live pages open; try again later\n", "Retry-After: 10\r\n"};
    return answer;
}

}  // namespace co2
