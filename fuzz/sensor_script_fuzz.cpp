// Any text as a simulated sensor's script: refused with a line number, or
// taken as steps that keep to the documented limits.

#include "fuzz_support.h"
#include "sensor/sensor_script.h"

using namespace co2;
using co2::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ScriptParseResult result = ParseSensorScript(text);
    if (!result.script) {
        if (!result.error.startsWith(QLatin1String("line ")))
            Fail("a refused script's error names no line:", result.error);
        return 0;
    }
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    for (const ScriptStep& step : result.script->steps) {
        if (step.line < 1 || step.line > lines)
            Fail("a step has a line outside the script");
        if (step.ms > ScriptLongestPauseMs)
            Fail("a pause beyond the longest one");
    }
    return 0;
}
