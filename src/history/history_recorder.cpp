/*
 * Turns a reading with a temperature text and a valid CO2 time into a point for the store; texts
 * that yield no point are dropped.
 */
#include "history/history_recorder.h"

#include "core/reading_state.h"
#include "history/history_store.h"
#include "history/saved_file_reader.h"

namespace co2 {

void HistoryRecorder::AppendReading(const ReadingState& reading)
{
    if (reading.TempText.isEmpty() || !reading.Co2Time.isValid())
        return;
    // Without a callback the texts count as Celsius.
    const bool celsius = !m_celsius || m_celsius();
    if (auto point = PointFromTexts(reading.Co2Time.toMSecsSinceEpoch(), reading.Co2Text, reading.TempText, celsius))
        m_store.append(*point);
}

}  // namespace co2
