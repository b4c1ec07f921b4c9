#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/messages.h"
#include "core/sensor_frame.h"
#include "relay/relay_stream_parser.h"

class QTcpSocket;
class QTimer;

namespace co2 {

// The reason a socket error gives for a failed connect.
ConnectFailure ConnectFailureOf(QAbstractSocket::SocketError error);

// How the client connects: OutputPort.ConnectTimeout, BoundIP and BoundPort.
struct RemoteClientOptions {
    int connectTimeoutMs = 10000;
    QString boundIp;    // blanks trimmed; empty: any local address
    int boundPort = 0;  // 0: any local port
};

// The remote sensor client: takes its frames from another instance's relay
// server. Runs on the GUI thread; received bytes go through the stream
// parser, and every frame reaches the frame handler in order, exactly like a
// frame from a local sensor.
class RemoteSensorClient final : public QObject {
    Q_OBJECT
public:
    explicit RemoteSensorClient(QObject* parent = nullptr);
    ~RemoteSensorClient() override;

    void SetFrameHandler(std::function<void(const SensorFrame&)> handler) { m_frameHandler = std::move(handler); }
    // Called with each label reply's text (cut before its first "]]").
    void SetLabelHandler(std::function<void(const QString&)> handler) { m_labelHandler = std::move(handler); }

    // Begins a connect and returns at once. connectEnded follows from the
    // event loop: true once the connection is up and the first label query
    // has gone, false when it failed or the time-out passed (lastFailure()
    // says why). A disconnect or a newer connect meanwhile ends it without
    // a word.
    void ConnectRemoteSensor(const QString& host, int port, const RemoteClientOptions& options);
    void DisconnectRemoteSensor();
    // A connect has begun and not yet ended.
    bool connecting() const { return m_connecting; }
    // Sends the bytes unless an earlier send is still on its way (SendBusy):
    // two queries written back to back would reach the relay as one chunk,
    // which it does not answer.
    void SendToRemote(const QByteArray& bytes);
    // Asks the relay for its sensor's label (one query, as SendToRemote sends).
    void QueryLabel();

    bool connected() const;
    bool SendBusy() const { return m_sendBusy; }
    // Where the last connect went, and why it failed (None when it did not;
    // the system's words besides, for ConnectFailure::Other).
    QString lastHost() const { return m_lastHost; }
    int lastPort() const { return m_lastPort; }
    ConnectFailure lastFailure() const { return m_lastFailure; }
    QString lastFailureText() const { return m_lastFailureText; }
    // The local port of the connection, 0 when there is none.
    quint16 localPort() const;

signals:
    void connectEnded(bool connected);

private:
    void OnRemoteData();
    void dropConnection();
    void connectionUp(QTcpSocket* client);
    void connectFailed(QTcpSocket* client, ConnectFailure failure, const QString& text = {});
    // Reports a failure known before any socket work, from the event loop.
    void failSoon(ConnectFailure failure, const QString& text = {});

    QPointer<QTcpSocket> m_client;  // IdTCPClient1
    QTimer* m_connectTimeout = nullptr;
    bool m_connecting = false;
    int m_connects = 0;  // connects begun, so that a late report of a replaced one is dropped
    RelayStreamParser m_parser;
    bool m_sendBusy = false;
    bool m_passQueued = false;  // a pass over the bytes left is on its way
    QString m_lastHost;
    int m_lastPort = 0;
    ConnectFailure m_lastFailure = ConnectFailure::None;
    QString m_lastFailureText;
    std::function<void(const SensorFrame&)> m_frameHandler;
    std::function<void(const QString&)> m_labelHandler;
};

}  // namespace co2
