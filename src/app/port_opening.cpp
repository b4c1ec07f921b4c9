#include "app/port_opening.h"

#include <optional>

#include "app/error_boxes.h"
#include "app/relay_ports.h"
#include "app/command_line.h"
#include "relay/tcp_port.h"
#include "sensor/sensor_link.h"
#include "settings/settings_model.h"

namespace co2 {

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
        // A port that is no number is told like one that cannot be reached,
        // and the relay output below still starts: it does not depend on
        // where the frames come from.
        const std::optional<int> port = TcpPortFromText(input.TCPport);
        if (!port) {
            if (host.remotePortInvalid)
                host.remotePortInvalid();
            boxes.ShowTcpClientOpenError(host.owner);
        } else {
            if (host.remoteConnecting)
                host.remoteConnecting();
            if (relay.ConnectRemoteSensor(input.TCPhost, *port))
                host.remoteConnected(RemoteInputCaption(input.TCPhost, *port));
            else if (!host.ending())  // a connect the program itself ended is no failure
                boxes.ShowTcpClientOpenError(host.owner);
        }
    }
    if (host.ending())
        return;
    const Settings::OutputPortSection& output = settings.settings().OutputPort;
    if (output.TCPenable) {
        const std::optional<int> port = TcpPortFromText(output.TCPport);
        if (!port || !relay.StartRelayServer(*port))
            boxes.ShowTcpServerOpenError(host.owner);
        else if (host.relaying)
            host.relaying(relay.RelayServerPort());  // port 0: the one the system chose
    }
}

}  // namespace co2
