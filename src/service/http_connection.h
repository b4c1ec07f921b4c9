#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "service/http_request.h"

class QTcpSocket;

namespace co2 {

// What the server answers to one request. A HEAD request gets the same
// head without the body.
struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray extraFields;  // whole lines, e.g. "Allow: GET, HEAD\r\n"
    // The body is the start of an event stream that goes on (sendEvent)
    // until either side ends it: no length, and no request after it.
    bool eventStream = false;
};

// One client of a server of a page: reads its requests (one after another
// on a kept-alive connection, pipelined ones too), asks for each answer,
// writes the answers in order, and closes when the client wants it, after
// a refusal, or after a while without a byte either way. A close lets the
// client read the last answer: the server stops sending, then takes and
// drops what still comes for a moment, rather than resetting the
// connection under the answer.
class HttpConnection final : public QObject {
    Q_OBJECT
public:
    using Answerer = std::function<HttpAnswer(const HttpRequest&)>;

    // Takes the socket.
    HttpConnection(QTcpSocket* socket, Answerer answer, std::chrono::milliseconds idleLimit, QObject* parent = nullptr);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Ends the connection at once.
    void drop();

    // An answer with an event stream has been sent: the connection now
    // carries events only, and is no longer idle-limited.
    bool streaming() const { return m_streaming && !m_ended; }
    // Adds bytes to the stream. A client that has not read the last
    // MostEventBytesWaiting bytes is too slow to follow: it is dropped, so
    // that it holds no memory beyond that bound. False when dropped or not
    // streaming.
    bool sendEvent(const QByteArray& bytes);
    static constexpr qint64 MostEventBytesWaiting = 64 * 1024;

    // How long a closing connection takes what still comes.
    static constexpr std::chrono::milliseconds LingerLimit{2000};

signals:
    // A byte came or an answer was written.
    void active();
    // The connection is over; the object may be deleted later.
    void ended();

private:
    void pump();
    void respond(const HttpAnswer& answer, bool headOnly, bool keepAlive);
    void closeAfterAnswer();
    void written();
    void end();

    QTcpSocket* m_socket;
    Answerer m_answer;
    QByteArray m_received;  // of a head still coming, or of pipelined requests
    QTimer m_idle;
    bool m_pumping = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_ended = false;
    bool m_streaming = false;
};

}  // namespace co2
