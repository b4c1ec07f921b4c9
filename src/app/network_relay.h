#pragma once

#include <QString>
#include <functional>

#include "app/relay_ports.h"
#include "core/frame_outputs.h"
#include "relay/relay_server.h"
#include "relay/remote_sensor_client.h"

namespace co2 {

class SensorLinkHost;
class SettingsModel;

// The TCP side of the program: the relay server (output) and the remote
// sensor client (input), driven by the main window through RelayPorts.
class NetworkRelay final : public RelayPorts {
public:
    // The host receives the device label a relay reports.
    NetworkRelay(const SettingsModel& settings, SensorLinkHost& host,
                 const QHostAddress& listenAddress = QHostAddress::Any);
    ~NetworkRelay() override;

    bool ConnectRemoteSensor(const QString& host, int port) override;
    void DisconnectRemoteSensor() override;
    bool StartRelayServer(int port) override;
    void StopRelayServer() override;
    int RelayServerPort() const override;
    void SetFrameHandler(std::function<void(const SensorFrame&)> handler) override;

    // Kept in step with the option dialog's device label.
    void setRelayLabel(const QString& label) { m_server.setRelayLabel(label); }

    RelayServer& server() { return m_server; }
    RemoteSensorClient& client() { return m_client; }

private:
    const SettingsModel& m_settings;
    SensorLinkHost& m_host;
    RelayServer m_server;
    RemoteSensorClient m_client;
};

}  // namespace co2
