/*
 * Turns a connect to another monitor's relay into the opened and failed signals of a sensor input.
 * open() checks the port and begins the connect, and connectEnded() reports the outcome.
 * m_connecting ties the two together: a report counts only while it is set, and close() clears it.
 */
#include "session/relay_input.h"

#include <optional>

#include "core/tcp_port.h"
#include "session/command_line.h"
#include "session/network_relay.h"
#include "settings/settings_model.h"

namespace co2 {

RelayInput::RelayInput(NetworkRelay& relay, const SettingsModel& settings, const UserLocale& locale,
                       std::function<void(const QString&)> setInputName)
    : m_relay(relay), m_settings(settings), m_locale(locale), m_setInputName(std::move(setInputName))
{
    connect(&m_relay.client(), &RemoteSensorClient::connectEnded, this, &RelayInput::connectEnded);
}

void RelayInput::open(Asked asked)
{
    (void)asked;
    const Settings::InputPortSection& input = m_settings.settings().InputPort;
    const std::optional<int> port = TcpPortFromText(input.TCPport);
    // A bad port fails within open() itself: the caller gets the signal before the call returns,
    // and the client is not touched.
    if (!port) {
        emit noted(
            JournalPriority::Error,
            QStringLiteral("Not a port number for the remote sensor %1: \"%2\"").arg(input.TCPhost, input.TCPport));
        emit failed(TcpClientOpenErrorProblem(
            TcpClientFailureLine(input.TCPhost, input.TCPport, ConnectFailure::NotAPort, {}, m_locale), m_locale,
            ProblemConcern::Running));
        return;
    }
    m_setInputName(QString());
    // Set before the call, since a connect that ended inside it would otherwise be ignored and the
    // session would go on waiting.
    m_connecting = true;
    m_relay.ConnectRemoteSensor(input.TCPhost, *port);
}

void RelayInput::connectEnded(bool connected)
{
    // Reads and clears the flag in one step, so one open() yields at most one opened or failed
    // from here.
    if (!std::exchange(m_connecting, false))
        return;  // a connect this input no longer waits for
    if (!connected) {
        emit failed(TcpClientOpenErrorProblem(failureLine(), m_locale, ProblemConcern::Running));
        return;
    }
    const RemoteSensorClient& client = m_relay.client();
    // Named from what the client connected to, as the settings may have changed since open().
    m_setInputName(RemoteInputName(client.lastHost(), client.lastPort()));
    emit opened();
}

void RelayInput::close()
{
    // Cleared first, so that a report set off by the disconnect stays silent.
    m_connecting = false;
    m_relay.DisconnectRemoteSensor();
}

bool RelayInput::isOpen() const
{
    return m_relay.client().connected();
}

QString RelayInput::failureLine() const
{
    const RemoteSensorClient& client = m_relay.client();
    return TcpClientFailureLine(client.lastHost(), QString::number(client.lastPort()), client.lastFailure(),
                                client.lastFailureText(), m_locale);
}

}  // namespace co2
