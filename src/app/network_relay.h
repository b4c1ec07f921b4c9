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

// The relay's part of what the frame processor feeds.
class RelayFrameOutputs : public FrameOutputs {
public:
    void setRelay(NetworkRelay* relay) { m_relay = relay; }

    bool relayActive() const override { return m_relay && m_relay->server().isActive(); }
    void RelayFrame(const SensorFrame& plain) override { m_relay->server().RelayFrame(plain); }
    bool remoteConnected() const override { return m_relay && m_relay->client().connected(); }
    QString deviceLabel() const override { return m_relay ? m_relay->server().RelayLabel() : QString(); }
    void SendToRemote(const QByteArray& bytes) override
    {
        if (m_relay)
            m_relay->client().SendToRemote(bytes);
    }

private:
    NetworkRelay* m_relay = nullptr;
};

}  // namespace co2
