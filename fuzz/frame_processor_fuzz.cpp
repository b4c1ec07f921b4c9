// Any sequence of 8-byte frames under any reading options, corrections
// included (any float, infinities and NaN too): no undefined behaviour, and
// every frame handed on to the relay is well formed.

#include <cmath>

#include "core/clock.h"
#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "fuzz_support.h"

using namespace co2;
using co2::fuzz::Fail;

namespace {

// Time for the processor under test, moved only by the fuzz loop, so that the clock adds nothing
// to a run that is not in its input bytes. Together with CheckingOutputs it surrounds one
// FrameProcessor: the loop feeds it frames, CheckingOutputs judges what is relayed, and the loop
// then compares the numbers and texts left in ReadingState.
struct StillClock final : Clock {
    std::uint32_t tick = 0;
    std::uint32_t tickMs() const override { return tick; }
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }
};

// relayActive() is true throughout, so the processor is told for every frame that there is a relay
// to hand it to.
struct CheckingOutputs final : FrameOutputs {
    bool raw = false;
    bool rawMode() const override { return raw; }
    bool relayActive() const override { return true; }
    void RelayFrame(const SensorFrame& frame) override
    {
        if (!FrameIsValid(frame))
            Fail("a relayed frame is not well formed");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    co2::fuzz::InputCursor in(data, size);
    ReadingOptions options;
    options.Celsius = in.flag();
    options.TempAdj = in.raw<float>();
    options.FivePpmStep = in.flag();
    options.UsbInput = in.flag();
    const auto level1 = in.raw<std::int32_t>();
    const auto level2 = in.raw<std::int32_t>();
    options.Levels = OrderedLevels(level1, level2);  // as the settings hand them over
    options.Level0Color = 0x00FFFF00;
    options.Level1Color = 0x0000FFFF;
    options.Level2Color = 0x000000FF;
    options.CorrectionA = in.raw<float>();
    options.CorrectionB = in.raw<float>();

    StillClock clock;
    CheckingOutputs outputs;
    outputs.raw = in.flag();
    (void)in.flag();  // once the remote switch: the seeds keep their meaning
    ReadingState state;
    FrameProcessor processor(state, clock, outputs);
    XorTable table{};
    for (std::uint8_t& b : table)
        b = in.byte();
    processor.setXorTable(table);

    while (in.left() >= 8) {
        SensorFrame frame{};
        for (std::uint8_t& b : frame)
            b = in.byte();
        clock.tick += 2000;
        processor.process(frame, options);
        if (state.BadFrameCount < 0 || state.BadFrameCount >= FirmwareAlarmFrames)
            Fail("the bad-frame count left its range");
        if (!state.Co2Text.isEmpty() && state.Co2Text.size() > 64)
            Fail("a CO2 text that cannot fit the display:", state.Co2Text);
        // What MQTT, the metrics and the chart take must be what is shown.
        if (state.Co2Ppm && state.Co2Text.trimmed().toInt() != *state.Co2Ppm)
            Fail("the CO2 number differs from its text:", state.Co2Text);
        if (state.Co2Ppm.has_value() != (!state.Co2Text.isEmpty() && state.Co2Text != QLatin1String(" ----")))
            Fail("a CO2 number without its text, or a text without its number:", state.Co2Text);
        // The humidity's number and text come and go together, within 0-100 %,
        // and the text says the number to a tenth.
        if (state.HumidityHundredths.has_value() != !state.HumidityText.isEmpty())
            Fail("a humidity number without its text, or a text without its number:", state.HumidityText);
        if (state.HumidityHundredths
            && (*state.HumidityHundredths < 0 || *state.HumidityHundredths > LargestHumidityHundredths
                || std::lround(state.HumidityText.toDouble() * 10.0) != (*state.HumidityHundredths + 5) / 10))
            Fail("a humidity beyond 0-100 % or unlike its text:", state.HumidityText);
        if (state.TempTenths.has_value() != !state.TempText.isEmpty()
            || (state.TempTenths && std::lround(state.TempText.toDouble() * 10) != *state.TempTenths))
            Fail("the temperature number differs from its text:", state.TempText);
        if (state.TempCelsius.has_value() != state.TempTenths.has_value()
            || (state.TempCelsius && !std::isfinite(*state.TempCelsius)))
            Fail("a temperature in Celsius without the one shown, or not a number:", state.TempText);
    }
    return 0;
}
