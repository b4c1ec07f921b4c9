#pragma once

#include <QtGlobal>
#include <cstdint>

namespace co2 {

// One reading as the log wrote it, kept small: a 30-day history at one
// reading every 2 s is 1.3 million of these.
struct HistoryPoint {
    qint64 msecs = 0;         // local time of the CO2 reading, whole seconds
    std::int16_t co2 = 0;     // ppm as shown; NoCo2 for " ----"
    std::int16_t tenths = 0;  // temperature in tenths of a degree of `flags` unit
    std::uint8_t flags = 0;
    // Relative humidity in tenths of a percent, NoHumidity where the line had
    // none; in what the other fields leave of the 16 bytes.
    std::int16_t humidity = NoHumidity;

    static constexpr std::int16_t NoCo2 = -1;
    static constexpr std::int16_t NoHumidity = -1;
    // Bits of `flags`. The text forms keep the data exact on export: the
    // log pads by the value before rounding (999.6 reads " 1000"), and a
    // reading just below zero reads "-0.0".
    static constexpr std::uint8_t Fahrenheit = 1;
    static constexpr std::uint8_t Co2Padded = 2;
    static constexpr std::uint8_t NegativeZero = 4;

    bool hasCo2() const { return co2 != NoCo2; }
    bool hasHumidity() const { return humidity != NoHumidity; }
    bool fahrenheit() const { return (flags & Fahrenheit) != 0; }
    // The temperature in the unit asked for.
    double temperature(bool celsius) const;
};
// The humidity took the padding: a point costs what it did.
static_assert(sizeof(HistoryPoint) == 16);

}  // namespace co2
