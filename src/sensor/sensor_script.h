#pragma once
// The script a simulated sensor plays (--simulate=FILE). One command a line:
//   blank lines and lines beginning with "#" are skipped;
//   eight hexadecimal bytes separated by blanks: one input report whose first
//     eight bytes are these, sent as they stand, the other 56 bytes zero;
//   humidity P   one plain humidity report of P percent (0 to 655.35, at
//     most two decimals: "humidity 45.2"), as the model with humidity sends;
//   interval N   pause before each following report, N ms (default 100);
//   sleep N      pause N ms once;
//   manufacturer TEXT, product TEXT, serial TEXT   the identity strings; an
//     empty TEXT means the device gives none (a missing serial reads "---");
//     the ones before the first report or pause hold from the start;
//   unplug       the sensor disappears: not enumerated, reads fail;
//   plug         it comes back.
// N is 0 to 86400000.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace co2 {

struct ScriptStep {
    enum class Kind { Report, Interval, Sleep, Manufacturer, Product, Serial, Unplug, Plug };
    Kind kind = Kind::Report;
    int line = 0;
    std::array<std::uint8_t, 8> bytes{};
    std::uint32_t ms = 0;
    QString text;
};

struct SensorScript {
    std::vector<ScriptStep> steps;
};

struct ScriptParseResult {
    std::optional<SensorScript> script;  // empty when the text was refused
    QString error;                       // "line N: ..." when refused
};

ScriptParseResult ParseSensorScript(const QString& text);
// Reads and parses a file; an error names the file and the line.
ScriptParseResult LoadSensorScript(const QString& fileName);

inline constexpr std::uint32_t ScriptDefaultIntervalMs = 100;
inline constexpr std::uint32_t ScriptLongestPauseMs = 86'400'000;  // one day

}  // namespace co2
