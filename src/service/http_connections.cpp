/*
 * Keeps a server's connections in order of last activity by reacting to each one's own signals, so
 * the front has been quiet longest.
 */
#include "service/http_connections.h"

#include <algorithm>

namespace co2 {

HttpConnection* HttpConnections::open(QTcpSocket* socket, HttpConnection::Answerer answer,
                                      std::chrono::milliseconds idleLimit)
{
    auto* connection = new HttpConnection(socket, std::move(answer), idleLimit, &m_owner);
    m_list.push_back(connection);
    QObject::connect(connection, &HttpConnection::active, &m_owner, [this, connection] {
        const auto at = std::find(m_list.begin(), m_list.end(), connection);
        if (at != m_list.end())
            m_list.splice(m_list.end(), m_list, at);
    });
    QObject::connect(connection, &HttpConnection::ended, &m_owner, [this, connection] {
        m_list.remove(connection);
        // The signal is emitted from inside the connection's own methods, which still have to
        // return, so deletion waits for the event loop.
        connection->deleteLater();
    });
    return connection;
}

void HttpConnections::closeAll()
{
    // Deleting a connection emits no ended signal, so the list is emptied here.
    const std::list<HttpConnection*> open = std::move(m_list);
    m_list.clear();
    for (HttpConnection* connection : open)
        delete connection;
}

}  // namespace co2
