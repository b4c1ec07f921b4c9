#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>

#include "core/sensor_frame.h"
#include "relay/relay_server.h"
#include "relay/remote_sensor_client.h"

namespace co2 {

class SettingsModel;

// The TCP side of the session: the relay server (output) and the remote
// sensor client (input), with the settings that shape them.
class NetworkRelay final {
public:
    NetworkRelay(const SettingsModel& settings, const QHostAddress& listenAddress = QHostAddress::Any);
    ~NetworkRelay();
    NetworkRelay(const NetworkRelay&) = delete;
    NetworkRelay& operator=(const NetworkRelay&) = delete;

    // Begins a connect (the client tells how it ended); connecting forgets
    // the label of the last input: the relay tells its own.
    void ConnectRemoteSensor(const QString& host, int port);
    void DisconnectRemoteSensor();
    bool StartRelayServer(int port);
    void StopRelayServer();
    // The port the relay server listens on (the system's pick for port 0);
    // 0 when it does not listen.
    int RelayServerPort() const;
    // Where frames from the remote sensor go, on the GUI thread.
    void SetFrameHandler(std::function<void(const SensorFrame&)> handler);
    // Where the label a relay reports goes (empty when a connect begins).
    void SetLabelHandler(std::function<void(const QString&)> handler);

    RelayServer& server() { return m_server; }
    RemoteSensorClient& client() { return m_client; }
    const RemoteSensorClient& client() const { return m_client; }

private:
    const SettingsModel& m_settings;
    RelayServer m_server;
    RemoteSensorClient m_client;
    std::function<void(const QString&)> m_labelHandler;
};

}  // namespace co2
