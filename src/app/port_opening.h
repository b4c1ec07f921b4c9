#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace co2 {

class ErrorBoxes;
class RelayPorts;
class SensorLink;
class SettingsModel;

// The pauses of an opening: sensors appear a moment after a scan, and a
// closed port is given a moment before it is opened again.
inline constexpr int SettleAfterScanMs = 500;
inline constexpr int PauseBeforeReopenMs = 100;

// What the window and the headless service each do about an opening.
struct PortOpeningHost {
    QWidget* owner = nullptr;                          // of the error boxes
    std::function<bool()> ending;                      // the program is closing
    std::function<void()> remoteConnecting;            // may be empty
    std::function<void(const QString& caption)> remoteConnected;
    std::function<void()> remotePortInvalid;           // may be empty
    std::function<void(int port)> relaying;            // may be empty; the port listened on
};

// The main window's title while the remote relay at host and port is the input.
QString RemoteInputCaption(const QString& host, int port);

// Opens the input the settings name (the USB sensor or the remote relay)
// and then the relay server, after a scan of the sensors has settled. What
// cannot be opened is told through the error boxes, a port that is no number
// too; the program ending ends the opening there.
void OpenInputAndRelay(const SettingsModel& settings, SensorLink& sensors, RelayPorts& relay, ErrorBoxes& boxes,
                       const PortOpeningHost& host);

}  // namespace co2
