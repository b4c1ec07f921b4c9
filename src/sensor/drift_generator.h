#pragma once

#include <cstdint>
#include <random>

#include "core/sensor_frame.h"

namespace co2 {

// The items of a sensor in an ordinary room: the CO2 value drifts slowly
// between 400 and 2000 ppm, the temperature around 22 °C. One item per call,
// in a cycle of five: CO2, another code, temperature, two other codes; sent
// every 400 ms that gives CO2 and temperature every two seconds. The model
// with humidity sends its humidity, drifting between 30 and 60 %, in place
// of the first other code.
class DriftGenerator {
public:
    static constexpr int ItemsPerCycle = 5;

    explicit DriftGenerator(std::uint32_t seed, bool humidity = false);

    // The next plain frame, checksum included.
    SensorFrame next();

    double co2Ppm() const { return m_co2; }
    double celsius() const { return m_celsius; }
    double humidityPercent() const { return m_humidity; }

private:
    void drift();

    std::mt19937 m_random;
    int m_slot = 0;
    int m_cycles = 0;
    double m_co2 = 650.0;
    double m_co2Target = 900.0;
    double m_celsius = 22.0;
    bool m_humidityModel = false;
    double m_humidity = 45.0;
};

}  // namespace co2
