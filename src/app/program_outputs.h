#pragma once

#include "core/frame_outputs.h"
#include "core/reading_state.h"
#include "history/history_recorder.h"
#include "log/report_log.h"

namespace co2 {

// The frame processor's outputs as the program wires them: the log here;
// what is not connected stays the default that does nothing.
class ProgramOutputs final : public FrameOutputs {
public:
    ReportLog* log = nullptr;
    HistoryRecorder* history = nullptr;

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
    }
};

}  // namespace co2
