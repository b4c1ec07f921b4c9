#include "sensor/drift_generator.h"

#include <algorithm>
#include <cmath>

namespace co2 {

namespace {

SensorFrame plainFrame(std::uint8_t item, unsigned value)
{
    const auto hi = static_cast<std::uint8_t>(value >> 8);
    const auto lo = static_cast<std::uint8_t>(value & 0xFF);
    return SensorFrame{item, hi, lo, static_cast<std::uint8_t>(item + hi + lo), 0x0D, 0, 0, 0};
}

// Item codes the program does not show; a real sensor sends such items too.
// Not the humidity's 'A': the model without humidity must not seem to have one.
constexpr std::uint8_t OtherItems[] = {0x43, 0x4F, 0x52};  // 'C', 'O', 'R'

}  // namespace

DriftGenerator::DriftGenerator(std::uint32_t seed, bool humidity) : m_random(seed), m_humidityModel(humidity)
{}

void DriftGenerator::drift()
{
    // A new target every five minutes or so (150 cycles of two seconds); the
    // value creeps towards it with a little noise, as room air does.
    if (m_cycles++ % 150 == 0)
        m_co2Target = std::uniform_real_distribution<double>(450.0, 1900.0)(m_random);
    std::normal_distribution<double> noise(0.0, 3.0);
    m_co2 = std::clamp(m_co2 + 0.02 * (m_co2Target - m_co2) + noise(m_random), 400.0, 2000.0);
    std::normal_distribution<double> warmth(0.0, 0.02);
    m_celsius = std::clamp(m_celsius + warmth(m_random), 18.0, 27.0);
    std::normal_distribution<double> damp(0.0, 0.1);
    m_humidity = std::clamp(m_humidity + damp(m_random), 30.0, 60.0);
}

SensorFrame DriftGenerator::next()
{
    const int slot = m_slot;
    m_slot = (m_slot + 1) % ItemsPerCycle;
    switch (slot) {
    case 0:
        drift();
        return plainFrame(ItemCo2, static_cast<unsigned>(std::lround(m_co2)));
    case 2:
        // The sensor counts temperature in 1/16 kelvin.
        return plainFrame(ItemTemperature, static_cast<unsigned>(std::lround((m_celsius + 273.15) * 16.0)));
    case 1:
        if (m_humidityModel)  // in hundredths of a percent
            return plainFrame(ItemHumidity, static_cast<unsigned>(std::lround(m_humidity * 100.0)));
        [[fallthrough]];
    default:
        return plainFrame(OtherItems[slot == 1 ? 0 : slot - 2],
                          std::uniform_int_distribution<unsigned>(0, 0x3FFF)(m_random));
    }
}

}  // namespace co2
