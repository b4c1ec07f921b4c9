#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <list>

#include "service/http_connection.h"
#include "service/http_connections.h"

class QTcpSocket;

namespace co2 {

class ListeningSocket;

// The server of the live page: answers requests through `answer`, and
// keeps the event streams that an answer opens, to send each event to all
// of them. Bounded so that a crowd of browsers cannot starve the rest of
// the program: at most MaxStreams streams (one more is told 503 and to try
// again later), and beside them connections still to ask or asking for
// something else, up to MaxRequestConnections more than the streams' cap
// in all (one more closes the longest idle of those); a connection without a byte either
// way for a few seconds is closed, a stream whose client stops reading is
// dropped at its bound, and a stream gets a comment now and then so that
// one whose client went away unheard is found. Streams, which stay open,
// take at most a quarter of the process's descriptors, so that the relay
// and the log always find some. When descriptors run out all the same,
// accepting rests as the relay's does, and `stalled` says so once.
class WebEndpoint final : public QObject {
    Q_OBJECT
public:
    explicit WebEndpoint(HttpConnection::Answerer answer, QObject* parent = nullptr);
    ~WebEndpoint() override;

    // Stops any previous listening first. False when the address or port
    // cannot be used.
    bool Listen(const QHostAddress& address, quint16 port);
    // Stops listening and closes every connection.
    void Stop();
    bool listening() const { return m_server != nullptr; }
    quint16 port() const;

    // Sends the bytes (whole events) to every open stream.
    void broadcast(const QByteArray& event);
    int streamCount() const;
    int connectionCount() const { return m_connections.size(); }

    // The streams' cap: MaxStreams, or a quarter of the descriptor limit
    // when that is less.
    int streamCap() const { return m_streamCap; }
    static int StreamCapFor(int most);
    static constexpr int MaxStreams = 256;
    static constexpr int MaxRequestConnections = 32;
    static constexpr std::chrono::milliseconds DefaultIdleLimit{5000};
    static constexpr std::chrono::milliseconds HeartbeatInterval{15000};
    void setIdleLimit(std::chrono::milliseconds limit) { m_idleLimit = limit; }

signals:
    void stalled(const QString& reason);

private:
    void accept(QTcpSocket* socket);
    HttpAnswer answerOf(const HttpRequest& request);

    HttpConnection::Answerer m_answer;
    ListeningSocket* m_server = nullptr;
    HttpConnections m_connections{*this};
    std::chrono::milliseconds m_idleLimit = DefaultIdleLimit;
    QTimer m_heartbeat;
    int m_streamCap;
};

}  // namespace co2
