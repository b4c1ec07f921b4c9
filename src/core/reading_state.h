#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/alarm_band.h"

namespace co2 {

// The current reading, its statistics and the flags handed to the idle pass
// and the data time-out. Touched on the GUI thread only.
struct ReadingState {
    QString Co2Text;
    QString TempText;  // empty while no good temperature is known
    // The numbers the texts show, for what takes readings as numbers (MQTT,
    // metrics, the history): none while the text is empty or " ----".
    std::optional<int> Co2Ppm;
    std::optional<int> TempTenths;  // tenths of a degree in the unit in effect
    // The same temperature in degrees Celsius to 0.01, whatever unit is
    // shown, for what keeps one series across a switch of the unit.
    std::optional<double> TempCelsius;
    // The relative humidity of the model that reports it: the text with one
    // decimal ("24.8") and the number in hundredths of a percent as the
    // frame carries it; empty and none while no good humidity is known.
    QString HumidityText;
    std::optional<int> HumidityHundredths;
    // Set by the first good humidity and never cleared: until then every
    // output looks as for the model without humidity.
    bool HumiditySeen = false;
    QDateTime Co2Time;  // null until the first CO2 item
    float Co2Max = -1.0f;
    QDateTime Co2MaxTime;
    float Co2Min = 100000.0f;
    QDateTime Co2MinTime;
    float Co2Sum = 0.0f;
    std::int32_t Co2Count = 0;
    // Where the last CO2 item stands against the warning levels, and the
    // colour of that band: the lamp, the panel icon and the notices follow it.
    AlarmBand Band = AlarmBand::Fine;
    std::uint32_t WarnColor = 0;  // 0x00BBGGRR
    bool RedrawRequested = false;
    std::uint32_t LastFrameTick = 0;
    std::int32_t BadFrameCount = 0;
    bool FirmwareAlarm = false;
    // What the input says it is: the open sensor's maker, product and
    // version, or the label a relay input reported; empty while none is
    // known. The relay's label reply, the option dialog, the firmware box
    // and MQTT all take it from here.
    QString DeviceLabel;

    // A bad humidity item or silence: unknown until the next good one.
    void forgetHumidity()
    {
        HumidityText.clear();
        HumidityHundredths.reset();
    }

    // A new statistics period: what a log reset does to the reading.
    void resetStatistics()
    {
        Co2Max = -1.0f;
        Co2Min = 100000.0f;
        Co2Sum = 0.0f;
        Co2Count = 0;
    }
};

}  // namespace co2
