#pragma once

#include "core/frame_outputs.h"
#include "core/reading_state.h"
#include "history/history_recorder.h"
#include "log/report_log.h"
#include "session/mqtt_feed.h"
#include "session/network_relay.h"

namespace co2 {

// The frame processor's outputs as the session wires them: the log, the
// history, MQTT, the relay server and the remote client; what is not
// connected does nothing.
class SessionOutputs final : public FrameOutputs {
public:
    ReportLog* log = nullptr;
    NetworkRelay* relay = nullptr;
    HistoryRecorder* history = nullptr;
    MqttFeed* mqtt = nullptr;
    const ReadingState* reading = nullptr;  // the device label's home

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
        if (mqtt)
            mqtt->ReadingTaken(reading);
    }

    bool relayActive() const override { return relay && relay->server().isActive(); }
    void RelayFrame(const SensorFrame& plain) override
    {
        if (relay)
            relay->server().RelayFrame(plain);
    }
    // Until a relay's answer has filled the label, it is asked for it.
    void RemoteLabelWanted() override
    {
        if (relay && relay->client().connected() && reading && reading->DeviceLabel.isEmpty())
            relay->client().QueryLabel();
    }
};

}  // namespace co2
