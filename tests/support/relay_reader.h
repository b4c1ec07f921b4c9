#pragma once

#include <QString>
#include <QTimer>
#include <vector>

#include "core/sensor_frame.h"
#include "relay/relay_stream_parser.h"
#include "support/loopback.h"

namespace co2::test {

// A client of a running program's relay: keeps every frame and the last
// label that came.
class RelayReader {
public:
    RelayReader();
    RelayReader(const RelayReader&) = delete;
    RelayReader& operator=(const RelayReader&) = delete;

    // Connects, trying again while the program is still starting to listen;
    // false when no connection stands after `boundMs`.
    bool connectTo(quint16 port, int boundMs = 20000);
    // Asks for the label every half second until a non-empty one has come.
    void askForLabel();
    int co2Frames() const;

    LoopbackPeer peer;
    std::vector<SensorFrame> frames;
    QString label;

private:
    RelayStreamParser m_parser;
    QTimer m_asker;
};

// Reads the relay at `port` until `wanted` CO2 frames have come (or a bound
// has passed): how many came.
int Co2FramesFrom(quint16 port, int wanted);

}  // namespace co2::test
