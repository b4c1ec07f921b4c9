#pragma once

#include <functional>

namespace co2 {

class HistoryStore;
struct ReadingState;

// Takes the readings of this run from the stream that feeds the log: each
// CO2 item, once a temperature is known (as the log's reading lines).
class HistoryRecorder {
public:
    // `celsius`: whether the temperature texts are in Celsius (the unit in
    // effect), asked at each reading.
    HistoryRecorder(HistoryStore& store, std::function<bool()> celsius) : m_store(store), m_celsius(std::move(celsius))
    {}

    void AppendReading(const ReadingState& reading);

private:
    HistoryStore& m_store;
    std::function<bool()> m_celsius;
};

}  // namespace co2
