#pragma once

#include <QObject>
#include <chrono>
#include <list>

#include "service/http_connection.h"

class QTcpSocket;

namespace co2 {

// The open connections of one HTTP server, the longest idle first: a
// connection that reads or writes goes to the end, and one that ends leaves
// the list and is deleted. The server chooses which to drop when full.
class HttpConnections final {
public:
    // `owner`: the server, parent of every connection.
    explicit HttpConnections(QObject& owner) : m_owner(owner) {}
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    HttpConnection* open(QTcpSocket* socket, HttpConnection::Answerer answer, std::chrono::milliseconds idleLimit);
    // Ends every connection at once.
    void closeAll();

    const std::list<HttpConnection*>& list() const { return m_list; }
    int size() const { return int(m_list.size()); }

private:
    QObject& m_owner;
    std::list<HttpConnection*> m_list;
};

}  // namespace co2
