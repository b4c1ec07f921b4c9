#include "service/http_connection.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>
#include <sys/socket.h>

namespace co2 {

namespace {

// Answers the kernel has not taken yet, beyond which pipelined requests
// wait in the socket until the client reads.
inline constexpr qint64 MostAnswerBytesWaiting = 256 * 1024;

QByteArray httpDate()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, Answerer answer, std::chrono::milliseconds idleLimit,
                               QObject* parent)
    : QObject(parent), m_socket(socket), m_answer(std::move(answer))
{
    m_socket->setParent(this);
    // The toolkit reads no more than a head ahead: a client that sends
    // without end meets a full socket, not a growing buffer.
    m_socket->setReadBufferSize(LongestHttpHead + 1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleLimit);
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::drop);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::end);
    m_idle.start();
    // Bytes that came before the connection was taken, once the taker
    // listens to its signals.
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection()
{
    m_ended = true;  // no signal from the socket's end while it goes
    m_socket->disconnect(this);
}

void HttpConnection::drop()
{
    if (m_ended)
        return;
    m_socket->abort();
    end();
}

void HttpConnection::pump()
{
    if (m_ended || m_pumping)
        return;
    if (m_closing || m_streaming) {
        m_socket->readAll();  // what comes after the last answer is dropped
        return;
    }
    m_pumping = true;
    for (;;) {
        const qsizetype before = m_received.size();
        if (before <= LongestHttpHead)
            m_received += m_socket->read(LongestHttpHead + 1 - before);
        if (m_received.size() > before) {
            m_idle.start();
            emit active();
        }
        if (m_ended || m_socket->bytesToWrite() >= MostAnswerBytesWaiting)
            break;  // on again once the client has read
        const HttpHead head = ReadHttpHead(m_received);
        if (head.kind == HttpHead::Kind::Incomplete) {
            if (m_received.size() == before)
                break;
            continue;
        }
        if (head.kind == HttpHead::Kind::Refused) {
            respond({head.refusal, "text/plain; charset=utf-8", HttpReasonPhrase(head.refusal) + '\n', {}}, false,
                    false);
            closeAfterAnswer();
            break;
        }
        m_received.remove(0, head.request.headLength);
        const HttpAnswer answer = m_answer(head.request);
        const bool headOnly = head.request.method == "HEAD";
        respond(answer, headOnly, head.request.keepAlive && !answer.eventStream);
        if (answer.eventStream && !headOnly) {
            m_streaming = true;
            m_received.clear();
            m_idle.stop();
            break;
        }
        if (!head.request.keepAlive || answer.eventStream) {
            closeAfterAnswer();
            break;
        }
    }
    m_pumping = false;
}

void HttpConnection::respond(const HttpAnswer& answer, bool headOnly, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + HttpReasonPhrase(answer.status)
                     + "\r\nDate: " + httpDate() + "\r\n";
    if (!answer.contentType.isEmpty())
        out += "Content-Type: " + answer.contentType + "\r\n";
    // A stream's body ends with the connection.
    if (!answer.eventStream)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += answer.extraFields + "Connection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    if (!headOnly)
        out += answer.body;
    m_socket->write(out);
    // Into the kernel at once: a client that closes its sending side after
    // the request still gets the answer.
    m_socket->flush();
}

bool HttpConnection::sendEvent(const QByteArray& bytes)
{
    if (!streaming())
        return false;
    if (m_socket->bytesToWrite() + bytes.size() > MostEventBytesWaiting) {
        drop();
        return false;
    }
    m_socket->write(bytes);
    m_socket->flush();
    return true;
}

void HttpConnection::closeAfterAnswer()
{
    m_closing = true;
    m_received.clear();
    m_idle.start(LingerLimit);
    written();
}

void HttpConnection::written()
{
    if (m_ended || m_streaming)
        return;
    if (!m_closing) {
        m_idle.start();
        emit active();
        pump();  // requests that waited for the answers to go out
        return;
    }
    // Everything sent: say so, and wait for the client to close.
    if (!m_shutDown && m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() >= 0) {
        m_shutDown = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }
}

void HttpConnection::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_idle.stop();
    emit ended();
}

}  // namespace co2
