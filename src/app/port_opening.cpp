#include "app/port_opening.h"

#include <optional>

#include "app/error_boxes.h"
#include "app/relay_ports.h"
#include "app/command_line.h"
#include "sensor/sensor_link.h"
#include "settings/settings_model.h"

namespace co2 {

namespace {

std::optional<int> portNumber(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}

}  // namespace

QString RemoteInputCaption(const QString& host, int port)
{
    return TitleBaseText() + QStringLiteral(" (%1 : %2)").arg(host).arg(port);
}

void OpenInputAndRelay(const SettingsModel& settings, SensorLink& sensors, RelayPorts& relay, ErrorBoxes& boxes,
                       const PortOpeningHost& host)
{
    const Settings::InputPortSection& input = settings.settings().InputPort;
    if (input.USBenable) {
        if (sensors.SensorCount() >= 1) {
            sensors.OpenSensor(settings.settings().InEffect.UsbNumber);
            if (!sensors.SensorOpen())
                boxes.ShowSensorNotFound(host.owner, sensors.openFailureHint());
        } else {
            boxes.ShowSensorNotFound(host.owner);
        }
    } else {
        const std::optional<int> port = portNumber(input.TCPport);
        if (!port) {
            if (host.remotePortInvalid)
                host.remotePortInvalid();
            return;
        }
        if (host.remoteConnecting)
            host.remoteConnecting();
        if (relay.ConnectRemoteSensor(input.TCPhost, *port))
            host.remoteConnected(RemoteInputCaption(input.TCPhost, *port));
        else if (!host.ending())  // a connect the program itself ended is no failure
            boxes.ShowTcpClientOpenError(host.owner);
    }
    if (host.ending())
        return;
    const Settings::OutputPortSection& output = settings.settings().OutputPort;
    if (output.TCPenable) {
        const std::optional<int> port = portNumber(output.TCPport);
        if (!port)
            return;
        if (!relay.StartRelayServer(*port))
            boxes.ShowTcpServerOpenError(host.owner);
        else if (host.relaying)
            host.relaying(*port);
    }
}

}  // namespace co2
