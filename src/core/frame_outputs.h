#pragma once

#include <QByteArray>
#include <QString>

#include "core/sensor_frame.h"

namespace co2 {

struct ReadingState;

// What the frame processor feeds: the log, the relay server and the remote
// sensor client. The defaults do nothing, for a program without them.
class FrameOutputs {
public:
    virtual ~FrameOutputs() = default;

    virtual bool rawMode() const { return false; }
    virtual void AppendRawLine(const SensorFrame& asReceived) { (void)asReceived; }
    virtual void AppendReadingLine(const ReadingState& reading) { (void)reading; }

    virtual bool relayActive() const { return false; }
    virtual void RelayFrame(const SensorFrame& plain) { (void)plain; }

    // A temperature has been taken: the time to ask a relay input for its
    // sensor's label, if it has not given it yet.
    virtual void RemoteLabelWanted() {}
};

}  // namespace co2
