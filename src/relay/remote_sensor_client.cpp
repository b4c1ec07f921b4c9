#include "relay/remote_sensor_client.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "core/tcp_port.h"
#include "relay/relay_wire.h"

namespace co2 {

namespace {

// What is taken from the socket at a time; Qt holds no more than this, the
// rest waits in the kernel until the parser has used what came before.
inline constexpr qint64 ReadChunkBytes = 64 * 1024;
// What one pass of the event loop takes from it: about 400 frame messages.
// A relay that floods must not keep the GUI thread from its other work (a
// label query to answer, a click); the rest waits for the next pass.
inline constexpr qint64 PassBytes = 4 * 1024;
inline constexpr int DefaultConnectTimeoutMs = 10000;

}  // namespace

ConnectFailure ConnectFailureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return ConnectFailure::TimedOut;
    case QAbstractSocket::HostNotFoundError:
        return ConnectFailure::HostNotFound;
    // What Qt makes of a connect that ends in EHOSTUNREACH or ENETUNREACH
    // (and of the kernel's own time-out, which takes minutes: the connect
    // time-out comes first).
    case QAbstractSocket::NetworkError:
        return ConnectFailure::NoRoute;
    case QAbstractSocket::AddressInUseError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return ConnectFailure::LocalAddress;
    default:
        return ConnectFailure::Other;
    }
}

RemoteSensorClient::RemoteSensorClient(QObject* parent) : QObject(parent), m_connectTimeout(new QTimer(this))
{
    m_connectTimeout->setSingleShot(true);
    connect(m_connectTimeout, &QTimer::timeout, this, [this] {
        if (m_connecting && m_client)
            connectFailed(m_client, ConnectFailure::TimedOut, m_client->errorString());
    });
}

RemoteSensorClient::~RemoteSensorClient()
{
    dropConnection();
}

bool RemoteSensorClient::connected() const
{
    return !m_connecting && m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

quint16 RemoteSensorClient::localPort() const
{
    return connected() ? m_client->localPort() : 0;
}

void RemoteSensorClient::failSoon(ConnectFailure failure, const QString& text)
{
    m_lastFailure = failure;
    m_lastFailureText = text;
    const int connect = m_connects;
    QMetaObject::invokeMethod(
        this,
        [this, connect] {
            if (connect != m_connects || !m_connecting)
                return;
            m_connecting = false;
            emit connectEnded(false);
        },
        Qt::QueuedConnection);
}

void RemoteSensorClient::ConnectRemoteSensor(const QString& host, int port, const RemoteClientOptions& options)
{
    dropConnection();
    ++m_connects;
    m_connecting = true;
    m_lastHost = host;
    m_lastPort = port;
    m_lastFailure = ConnectFailure::None;
    m_lastFailureText.clear();
    if (!IsTcpPortNumber(port))
        return failSoon(ConnectFailure::NotAPort);
    if (!IsTcpPortNumber(options.boundPort))
        return failSoon(ConnectFailure::LocalAddress);

    auto* client = new QTcpSocket(this);
    m_client = client;
    client->setReadBufferSize(ReadChunkBytes);
    const QString boundIp = options.boundIp.trimmed();
    if (!boundIp.isEmpty() || options.boundPort != 0) {
        const QHostAddress local = boundIp.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(boundIp);
        if (local.isNull() || !client->bind(local, static_cast<quint16>(options.boundPort))) {
            const QString text = client->errorString();
            dropConnection();
            m_connecting = true;
            return failSoon(ConnectFailure::LocalAddress, text);
        }
    }

    // Each report is about this socket only: a newer connect has its own.
    connect(client, &QTcpSocket::connected, this, [this, client] { connectionUp(client); });
    connect(client, &QTcpSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError error) {
        if (m_connecting && m_client == client)
            connectFailed(client, ConnectFailureOf(error), client->errorString());
    });
    m_connectTimeout->start(options.connectTimeoutMs > 0 ? options.connectTimeoutMs : DefaultConnectTimeoutMs);
    client->connectToHost(host, static_cast<quint16>(port));
}

void RemoteSensorClient::connectionUp(QTcpSocket* client)
{
    if (!m_connecting || m_client != client)
        return;
    m_connecting = false;
    m_connectTimeout->stop();
    connect(client, &QTcpSocket::readyRead, this, &RemoteSensorClient::OnRemoteData);
    connect(client, &QTcpSocket::bytesWritten, this, [this, client] {
        if (m_client == client && client->bytesToWrite() == 0)
            m_sendBusy = false;
    });
    // The relay gone: frames stop and the data time-out reconnects.
    connect(client, &QTcpSocket::disconnected, this, [this, client] {
        if (m_client == client)
            m_sendBusy = false;
    });
    QueryLabel();
    emit connectEnded(true);
    // Bytes that came with the connection are read once the connect is told.
    if (m_client == client && client->bytesAvailable() > 0 && !m_passQueued) {
        m_passQueued = true;
        QMetaObject::invokeMethod(this, &RemoteSensorClient::OnRemoteData, Qt::QueuedConnection);
    }
}

void RemoteSensorClient::connectFailed(QTcpSocket* client, ConnectFailure failure, const QString& text)
{
    (void)client;
    dropConnection();  // received bytes, if any, go with it
    m_lastFailure = failure;
    m_lastFailureText = text;
    emit connectEnded(false);
}

void RemoteSensorClient::DisconnectRemoteSensor()
{
    dropConnection();
}

void RemoteSensorClient::dropConnection()
{
    m_parser.clear();
    m_passQueued = false;
    m_sendBusy = false;
    m_connecting = false;
    m_connectTimeout->stop();
    if (QTcpSocket* client = m_client) {
        m_client = nullptr;
        client->disconnect(this);
        client->abort();  // unread bytes are discarded with it
        client->deleteLater();
    }
}

void RemoteSensorClient::QueryLabel()
{
    SendToRemote(relay_wire::LabelQuery());
}

void RemoteSensorClient::SendToRemote(const QByteArray& bytes)
{
    if (m_sendBusy || bytes.isEmpty() || !connected())
        return;
    m_sendBusy = true;
    if (m_client->write(bytes) != bytes.size())
        m_sendBusy = false;
}

void RemoteSensorClient::OnRemoteData()
{
    m_passQueued = false;
    QTcpSocket* client = m_client;
    if (!client || client->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = client->read(PassBytes);
    for (const RelayMessage& message : m_parser.feed(bytes)) {
        // A handler may disconnect (a box with its own event loop, the
        // window closing): nothing more from this connection then.
        if (m_client != client)
            return;
        if (message.kind == RelayMessage::Kind::Label) {
            if (m_labelHandler)
                m_labelHandler(QString::fromUtf8(message.label));
        } else if (m_frameHandler) {
            m_frameHandler(message.frame);
        }
    }
    // The socket tells of new bytes only: what is left gets a pass of its own
    // after the events that are waiting.
    if (m_client == client && client->bytesAvailable() > 0 && !m_passQueued) {
        m_passQueued = true;
        QMetaObject::invokeMethod(this, &RemoteSensorClient::OnRemoteData, Qt::QueuedConnection);
    }
}

}  // namespace co2
