#include "core/frame_processor.h"

#include <bit>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/frame_outputs.h"
#include "core/reading_state.h"

namespace co2 {

namespace {

inline constexpr float NoValue = 10000.0f;  // a CO2 item whose checksum failed
inline constexpr float LargestShownValue = 9999.0f;
inline constexpr float LowestFrameValue = -32768.0f;  // 80 00 in two's complement
// Beyond any temperature a frame carries (-459.67 to 6913.5 degrees
// Fahrenheit) with any adjustment the settings take; its tenths fit an int.
inline constexpr double LargestTemperature = 10000.0;

bool correctionActive(const ReadingOptions& options)
{
    return options.CorrectionA != 1.0f || options.CorrectionB != 0.0f;
}

// A double beyond the float range becomes an infinity (a plain conversion
// would be undefined there).
float toFloat(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The corrected value as the 16 bits a frame carries. Halves round to even;
// a negative value keeps its low 16 bits in two's complement. A stored
// correction is used as it stands, so the value may be far out of range, or
// not a number: it saturates (above 65535 to 65535, below -32768 to -32768,
// NaN to 65535), so that a receiving instance shows " ----" as the sender
// does rather than the low bits of a huge number, and never converts a
// float that no integer holds.
std::uint16_t frameBits(float value)
{
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (!(rounded <= 65535.0))
        return 0xFFFF;
    if (rounded < -32768.0)
        return 0x8000;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(rounded) & 0xFFFF);
}

// Writes a corrected value back into the frame so that the log and the relay
// carry it.
void rewriteValue(SensorFrame& frame, float value)
{
    const std::uint16_t bits = frameBits(value);
    frame[1] = static_cast<std::uint8_t>(bits >> 8);
    frame[2] = static_cast<std::uint8_t>(bits & 0xFF);
    frame[3] = static_cast<std::uint8_t>(frame[0] + frame[1] + frame[2]);
}

// The text of a temperature in the displayed unit, one decimal.
QString temperatureText(float degrees)
{
    return QString::asprintf("%3.1f", static_cast<double>(degrees));
}

}  // namespace

float StepCo2Value(float value)
{
    const double v = value;
    if (v >= 2000.0)
        return static_cast<float>(std::trunc(v / 10.0) * 10.0);
    if (v >= 1000.0)
        return static_cast<float>(std::trunc(v / 5.0) * 5.0);
    return value;
}

QString FormatCo2Text(float value)
{
    // The leading blank depends on the value before rounding (999.6 gives
    // " 1000"). Halves go to the even neighbour, as in the relayed bytes, so
    // that a receiving instance shows the same number as the sender.
    const double rounded = std::nearbyint(static_cast<double>(value));
    return value >= 1000.0f ? QString::asprintf("%2.0f", rounded) : QString::asprintf(" %2.0f", rounded);
}

QString FormatHumidityText(int hundredths)
{
    const int tenths = (hundredths + 5) / 10;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

void FrameProcessor::process(const SensorFrame& asReceived, const ReadingOptions& options)
{
    if (m_outputs.rawMode())
        m_outputs.AppendRawLine(asReceived);

    SensorFrame frame = asReceived;
    if (!FrameIsValid(frame)) {
        DescrambleFrame(frame, m_xorTable);
        if (!FrameIsValid(frame)) {
            if (++m_state.BadFrameCount >= FirmwareAlarmFrames) {
                m_state.FirmwareAlarm = true;
                m_state.BadFrameCount = 0;
            }
            return;
        }
    }

    m_state.LastFrameTick = m_clock.tickMs();
    m_state.BadFrameCount = 0;

    if (frame[0] == ItemTemperature)
        processTemperature(frame, options);
    else if (frame[0] == ItemCo2)
        processCo2(frame, options);
    else if (frame[0] == ItemHumidity)
        processHumidity(frame);

    if (m_outputs.relayActive())
        m_outputs.RelayFrame(frame);
}

const QString& FrameProcessor::textOf(std::optional<TextOfValue>& kept, float value, QString (*make)(float))
{
    // By the bits, so that no two floats that compare equal share a text.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (!kept || kept->bits != bits)
        kept = TextOfValue{bits, make(value)};
    return kept->text;
}

void FrameProcessor::processTemperature(const SensorFrame& frame, const ReadingOptions& options)
{
    if (!FrameChecksumOk(frame)) {
        m_state.TempText.clear();
        m_state.TempTenths.reset();
        m_state.TempCelsius.reset();
        return;
    }
    // The raw value is in 1/16 kelvin.
    const double raw = frame[1] * 256 + frame[2];
    const double degrees = options.Celsius ? raw / 16.0 - 273.15 + options.TempAdj
                                           : raw * 0.1125 - 459.67 + options.TempAdj;
    const float t = toFloat(degrees);
    if (std::fabs(t) <= LargestTemperature) {
        m_state.TempText = textOf(m_tempText, t, temperatureText);
        // A float times ten is exact in a double, so this rounds as the text does.
        m_state.TempTenths = static_cast<int>(std::nearbyint(static_cast<double>(t) * 10.0));
        const double celsius = options.Celsius ? t : (static_cast<double>(t) - 32.0) / 1.8;
        m_state.TempCelsius = std::nearbyint(celsius * 100.0) / 100.0;
    } else {
        // An adjustment no settings file gives (huge, infinite, not a number)
        // makes no temperature: unknown, as after a bad checksum, rather than
        // a number nobody measured.
        m_state.TempText.clear();
        m_state.TempTenths.reset();
        m_state.TempCelsius.reset();
    }

    // Ask the relay for its sensor's name until the answer has filled the label.
    m_outputs.RemoteLabelWanted();
}

void FrameProcessor::processHumidity(const SensorFrame& frame)
{
    const int hundredths = frame[1] * 256 + frame[2];
    // Above 100 % no sensor measured it: unknown, as after a bad checksum.
    if (!FrameChecksumOk(frame) || hundredths > LargestHumidityHundredths) {
        m_state.forgetHumidity();
        return;
    }
    m_state.HumidityHundredths = hundredths;
    m_state.HumidityText = FormatHumidityText(hundredths);
    m_state.HumiditySeen = true;
    // Like the temperature, it shows with the next CO2 item.
}

void FrameProcessor::processCo2(SensorFrame& frame, const ReadingOptions& options)
{
    m_state.Co2Time = m_clock.now();

    float v = NoValue;
    if (FrameChecksumOk(frame)) {
        v = static_cast<float>(frame[1] * 256 + frame[2]);
        if (options.UsbInput && correctionActive(options)) {
            v = toFloat(static_cast<double>(v) * options.CorrectionA + options.CorrectionB);
            rewriteValue(frame, v);
            // Beyond what a frame can carry (or not a number): no value, as
            // a receiving instance shows it.
            if (!std::isfinite(v) || v < LowestFrameValue)
                v = NoValue;
        }
    }

    if (!(v <= LargestShownValue)) {  // NaN too: it has no integer
        m_state.Co2Text = QStringLiteral(" ----");
        m_state.Co2Ppm.reset();
    } else {
        if (options.FivePpmStep)
            v = StepCo2Value(v);
        m_state.Co2Text = textOf(m_co2Text, v, FormatCo2Text);
        m_state.Co2Ppm = static_cast<int>(std::nearbyint(static_cast<double>(v)));
        ++m_state.Co2Count;
        m_state.Co2Sum = static_cast<float>(static_cast<double>(m_state.Co2Sum) + v);
        // Extremes count only while the temperature is known; strict
        // comparisons keep the earlier time on a tie.
        if (!m_state.TempText.isEmpty()) {
            if (v > m_state.Co2Max) {
                m_state.Co2Max = v;
                m_state.Co2MaxTime = m_state.Co2Time;
            }
            if (v < m_state.Co2Min) {
                m_state.Co2Min = v;
                m_state.Co2MinTime = m_state.Co2Time;
            }
        }
    }

    // From the value shown, or the one above 9999 behind " ----" (normally level 2).
    m_state.Band = BandOf(static_cast<double>(v), options.Levels);
    m_state.WarnColor = m_state.Band == AlarmBand::AboveLevel2   ? options.Level2Color
                        : m_state.Band == AlarmBand::AboveLevel1 ? options.Level1Color
                                                                 : options.Level0Color;

    m_outputs.AppendReadingLine(m_state);
    m_state.RedrawRequested = true;
}

}  // namespace co2
