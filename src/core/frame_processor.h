#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/alarm_band.h"
#include "core/sensor_frame.h"

namespace co2 {

class Clock;
class FrameOutputs;
struct ReadingState;

// The settings the frame processor reads at every frame, as they stand then.
struct ReadingOptions {
    bool Celsius = false;
    float TempAdj = 0.0f;  // added in the displayed unit
    bool FivePpmStep = false;
    bool UsbInput = true;  // frames from a relay are never corrected
    WarningLevels Levels;  // in order
    std::uint32_t Level0Color = 0;
    std::uint32_t Level1Color = 0;
    std::uint32_t Level2Color = 0;
    float CorrectionA = 1.0f;
    float CorrectionB = 0.0f;
};

inline constexpr int FirmwareAlarmFrames = 18;  // invalid frames in a row

// Every frame from any input passes through here, on the GUI thread.
class FrameProcessor {
public:
    FrameProcessor(ReadingState& state, const Clock& clock, FrameOutputs& outputs)
        : m_state(state), m_clock(clock), m_outputs(outputs)
    {}

    void process(const SensorFrame& asReceived, const ReadingOptions& options);

    const XorTable& xorTable() const { return m_xorTable; }
    void setXorTable(const XorTable& table) { m_xorTable = table; }

private:
    void processTemperature(const SensorFrame& frame, const ReadingOptions& options);
    void processCo2(SensorFrame& frame, const ReadingOptions& options);
    void processHumidity(const SensorFrame& frame);

    // A text and the float, as bits, it was made from: a repeated value takes
    // the same text without formatting it again.
    struct TextOfValue {
        std::uint32_t bits = 0;
        QString text;
    };
    static const QString& textOf(std::optional<TextOfValue>& kept, float value, QString (*make)(float));

    ReadingState& m_state;
    const Clock& m_clock;
    FrameOutputs& m_outputs;
    XorTable m_xorTable{};
    std::optional<TextOfValue> m_co2Text;
    std::optional<TextOfValue> m_tempText;
};

// The CO2 value as shown: trunc to 5 ppm from 1000 and to 10 ppm from 2000.
float StepCo2Value(float value);
// Text of a CO2 value: one leading blank below 1000 so digits line up.
QString FormatCo2Text(float value);
// Hundredths of a percent as shown: one decimal, halves up (2475 gives "24.8").
QString FormatHumidityText(int hundredths);
// The most a humidity item may say: 100.00 %. Beyond is no humidity.
inline constexpr int LargestHumidityHundredths = 10000;

}  // namespace co2
