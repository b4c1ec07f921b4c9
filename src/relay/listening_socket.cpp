/*
 * Takes connections off a listening descriptor whenever a notifier reports it readable, looping
 * until accept4 has none left. Other accept failures, bar those the loop retries at once, switch
 * the notifier off, and a single-shot timer switches it on again.
 */
#include "relay/listening_socket.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace co2 {

ListeningSocket::ListeningSocket(QObject* parent) : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(AcceptPauseMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

ListeningSocket::~ListeningSocket()
{
    close();
}

bool ListeningSocket::listen(const QHostAddress& address, quint16 port)
{
    close();
    if (!m_server.listen(address, port)) {
        m_server.close();
        return false;
    }
    // Otherwise Qt's own accept loop would compete for the same connections.
    m_server.pauseAccepting();
    m_notifier = std::make_unique<QSocketNotifier>(m_server.socketDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ListeningSocket::acceptWaiting);
    return true;
}

void ListeningSocket::close()
{
    // A timeout left over from before would cut short a rest begun after the next listen().
    m_rest.stop();
    m_notifier.reset();  // before the descriptor it watches goes
    m_server.close();
    m_stalled = false;
}

void ListeningSocket::acceptWaiting()
{
    const int listening = int(m_server.socketDescriptor());
    // Checked on each pass because a receiver of the signals below may call close(), which resets
    // the notifier.
    while (m_notifier && m_notifier->isEnabled()) {
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:  // the client left before it was taken
            case EPROTO:
                continue;
            case EAGAIN:
#if EAGAIN != EWOULDBLOCK
            case EWOULDBLOCK:
#endif
                return;
            default:
                rest(errno);
                return;
            }
        }
        m_stalled = false;
        if (m_handsOutDescriptors) {
            emit accepted(descriptor);
            continue;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        emit connected(socket);
    }
}

void ListeningSocket::rest(int error)
{
    // The waiting connection keeps the descriptor readable, so an enabled notifier would fire
    // again at once.
    m_notifier->setEnabled(false);
    m_rest.start();
    // Three failed tries in a row emit once: only the first finds m_stalled false.
    if (!std::exchange(m_stalled, true))
        emit stalled(QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace co2
