#include "history/history_recorder.h"

#include <limits>

#include "core/reading_state.h"
#include "history/history_store.h"

namespace co2 {

void HistoryRecorder::AppendReading(const ReadingState& reading)
{
    if (!reading.TempTenths || !reading.Co2Time.isValid())
        return;
    // A point holds no CO2 below zero, nor a temperature beyond its 16 bits;
    // saved lines of either read back as no reading too.
    constexpr int Lowest = std::numeric_limits<std::int16_t>::min();
    constexpr int Highest = std::numeric_limits<std::int16_t>::max();
    const int tenths = *reading.TempTenths;
    if (tenths < Lowest || tenths > Highest || (reading.Co2Ppm && (*reading.Co2Ppm < 0 || *reading.Co2Ppm > Highest)))
        return;
    // What rounding took from the numbers the texts still show, and an
    // export must write again: a CO2 padded by its value before rounding
    // (" 1000"), a temperature just below zero ("-0.0").
    std::uint8_t flags = !m_celsius || m_celsius() ? 0 : HistoryPoint::Fahrenheit;
    if (reading.Co2Ppm && *reading.Co2Ppm >= 1000 && reading.Co2Text.startsWith(QLatin1Char(' ')))
        flags |= HistoryPoint::Co2Padded;
    if (tenths == 0 && reading.TempText.startsWith(QLatin1Char('-')))
        flags |= HistoryPoint::NegativeZero;
    const qint64 msecs = reading.Co2Time.toMSecsSinceEpoch();
    const std::int16_t co2 = reading.Co2Ppm ? static_cast<std::int16_t>(*reading.Co2Ppm) : HistoryPoint::NoCo2;
    // Tenths as the log's text rounds them: 4505 hundredths read "45.1".
    const std::int16_t humidity = reading.HumidityHundredths
                                      ? static_cast<std::int16_t>((*reading.HumidityHundredths + 5) / 10)
                                      : HistoryPoint::NoHumidity;
    m_store.append({msecs - msecs % 1000, co2, static_cast<std::int16_t>(tenths), flags, humidity});
}

}  // namespace co2
