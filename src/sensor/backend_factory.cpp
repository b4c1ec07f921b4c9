/*
 * Chooses the HID backend from the command line. An option that is absent, empty or filled selects
 * the system's devices, a drifting sensor or a scripted one, and a script that fails to load
 * returns its error with no backend.
 */
#include "sensor/backend_factory.h"

#include <QDateTime>

#include "sensor/hidapi_backend.h"
#include "sensor/simulated_backend.h"

namespace co2 {

namespace {

const QString SimulateSwitch = QStringLiteral("--simulate");

}  // namespace

std::optional<QString> FindSimulateOption(const QStringList& arguments)
{
    std::optional<QString> value;
    for (const QString& a : arguments) {
        // The last switch wins, since the loop runs on: "--simulate=a --simulate" ends empty, as
        // "--simulate=" does, while "--simulated" matches neither test.
        if (a == SimulateSwitch)
            value = QString();
        else if (a.startsWith(SimulateSwitch + QLatin1Char('=')))
            value = a.mid(SimulateSwitch.size() + 1);
    }
    return value;
}

BackendOrError MakeHidBackend(const std::optional<QString>& simulate, bool humidityModel)
{
    if (!simulate)
        return {std::make_unique<HidapiBackend>(), {}};

    SimulatedDevice sensor;
    sensor.path = QStringLiteral("simulated/hidraw0");
    if (simulate->isEmpty()) {
        sensor.drifting = true;
        if (humidityModel) {
            sensor.humidityModel = true;
            sensor.versionNumber = HumidityModelRelease;
            sensor.product = QStringLiteral("Simulated CO2 and humidity sensor");
        }
        // Keeps the low 32 bits of the millisecond clock, so runs started at different times drift
        // differently.
        sensor.driftSeed = static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch());
    } else {
        ScriptParseResult parsed = LoadSensorScript(*simulate);
        if (!parsed.script)
            return {nullptr, parsed.error};
        sensor.script = std::move(parsed.script);
    }
    std::vector<SimulatedDevice> devices;
    devices.push_back(std::move(sensor));
    return {std::make_unique<SimulatedBackend>(std::move(devices)), {}};
}

}  // namespace co2
