/*
 * Joins a relay server and a remote sensor client under one owner and hands each its settings at
 * the moment it starts. Frames go from the client straight to their handler, while labels pass
 * through a handler kept here.
 */
#include "session/network_relay.h"

#include "settings/settings.h"
#include "settings/settings_model.h"

namespace co2 {

NetworkRelay::NetworkRelay(const SettingsModel& settings, const QHostAddress& listenAddress)
    : m_settings(settings), m_server(listenAddress)
{
    // Looks up m_labelHandler at each call, so SetLabelHandler can replace it at any time without
    // touching the client.
    m_client.SetLabelHandler([this](const QString& label) {
        if (m_labelHandler)
            m_labelHandler(label);
    });
}

NetworkRelay::~NetworkRelay()
{
    // m_labelHandler is destroyed before m_client, being declared after it; a label reported
    // during the client's destruction would otherwise reach a dead handler.
    m_client.SetFrameHandler({});
    m_client.SetLabelHandler({});
}

void NetworkRelay::ConnectRemoteSensor(const QString& host, int port)
{
    // Cleared before the connect begins, so that the new relay's label cannot be wiped.
    if (m_labelHandler)
        m_labelHandler(QString());
    const Settings::OutputPortSection& output = m_settings.settings().OutputPort;
    RemoteClientOptions options;
    options.connectTimeoutMs = output.ConnectTimeout;
    options.boundIp = output.BoundIP;
    options.boundPort = output.BoundPort;
    m_client.ConnectRemoteSensor(host, port, options);
}

void NetworkRelay::DisconnectRemoteSensor()
{
    m_client.DisconnectRemoteSensor();
}

bool NetworkRelay::StartRelayServer(int port)
{
    // Read at each start: a changed limit is handed over with the next one.
    m_server.setMaxClients(m_settings.settings().OutputPort.MaxClients);
    return m_server.StartRelayServer(port);
}

int NetworkRelay::RelayServerPort() const
{
    return m_server.isActive() ? m_server.serverPort() : 0;
}

void NetworkRelay::StopRelayServer()
{
    m_server.StopRelayServer();
}

void NetworkRelay::SetFrameHandler(std::function<void(const SensorFrame&)> handler)
{
    m_client.SetFrameHandler(std::move(handler));
}

void NetworkRelay::SetLabelHandler(std::function<void(const QString&)> handler)
{
    m_labelHandler = std::move(handler);
}

}  // namespace co2
