/*
 * Fans the frame processor's output out to the log, the history recorder, the MQTT feed and the
 * relay. The four pointers start null, and each call tests the one it needs, so sinks can be
 * attached in any combination. The relay serves two directions: its server passes frames on, its
 * client talks to the remote sensor.
 */
#pragma once

#include "app/mqtt_feed.h"
#include "app/network_relay.h"
#include "core/frame_outputs.h"
#include "core/reading_state.h"
#include "history/history_recorder.h"
#include "log/report_log.h"

namespace co2 {

// The frame processor's outputs as the program wires them: the log, the
// relay and the MQTT feed; what is not connected does nothing.
class ProgramOutputs final : public FrameOutputs {
public:
    ReportLog* log = nullptr;
    NetworkRelay* relay = nullptr;
    HistoryRecorder* history = nullptr;
    MqttFeed* mqtt = nullptr;

    // Without a log this is false, the same answer as a log that is not in raw mode.
    bool rawMode() const override { return log && log->RawMode(); }
    void AppendRawLine(const SensorFrame& asReceived) override
    {
        if (log)
            log->AppendRawLine(asReceived);
    }
    void AppendReadingLine(const ReadingState& reading) override
    {
        if (log)
            log->AppendReadingLine();
        if (history)
            history->AppendReading(reading);
        // The label comes from the relay server, so a feed without a relay gets an empty one.
        if (mqtt)
            mqtt->ReadingTaken(reading, deviceLabel());
    }

    bool relayActive() const override { return relay && relay->server().isActive(); }
    void RelayFrame(const SensorFrame& plain) override
    {
        if (relay)
            relay->server().RelayFrame(plain);
    }
    bool remoteConnected() const override { return relay && relay->client().connected(); }
    QString deviceLabel() const override { return relay ? relay->server().RelayLabel() : QString(); }
    void SendToRemote(const QByteArray& bytes) override
    {
        if (relay)
            relay->client().SendToRemote(bytes);
    }
};

}  // namespace co2
