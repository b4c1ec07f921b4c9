#pragma once

#include <QString>
#include <functional>

#include "core/sensor_frame.h"

namespace co2 {

// The TCP side of the program as the main window drives it: the remote
// sensor client (input) and the relay server (output). This base has
// neither: connecting and listening fail, so the user is told.
class RelayPorts {
public:
    virtual ~RelayPorts() = default;
    virtual bool ConnectRemoteSensor(const QString& host, int port)
    {
        (void)host;
        (void)port;
        return false;
    }
    virtual void DisconnectRemoteSensor() {}
    virtual bool StartRelayServer(int port)
    {
        (void)port;
        return false;
    }
    virtual void StopRelayServer() {}
    // The port the relay server listens on (the system's pick for port 0);
    // 0 when it does not listen.
    virtual int RelayServerPort() const { return 0; }
    // Where frames from the remote sensor go, on the GUI thread.
    virtual void SetFrameHandler(std::function<void(const SensorFrame&)> handler) { (void)handler; }
};

}  // namespace co2
