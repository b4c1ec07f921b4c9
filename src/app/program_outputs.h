#pragma once

#include "core/frame_outputs.h"
#include "log/report_log.h"

namespace co2 {

// The frame processor's outputs as the program wires them: the log here;
// what is not connected stays the default that does nothing.
class ProgramOutputs final : public FrameOutputs {
public:
    ReportLog* log = nullptr;

    bool rawMode() const override { return log && log->RawMode(); }
    void AppendRawLine(const SensorFrame& asReceived) override
    {
        if (log)
            log->AppendRawLine(asReceived);
    }
    void AppendReadingLine(const ReadingState&) override
    {
        if (log)
            log->AppendReadingLine();
    }
};

}  // namespace co2
