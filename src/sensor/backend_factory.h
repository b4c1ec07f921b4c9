#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "sensor/hid_backend.h"

namespace co2 {

// The value of --simulate on a command line: empty for a bare "--simulate",
// FILE for "--simulate=FILE", nothing when the option is absent.
std::optional<QString> FindSimulateOption(const QStringList& arguments);

struct BackendOrError {
    std::unique_ptr<HidBackend> backend;  // empty when refused
    QString error;                        // why, naming the script line
};

// Nothing: the system's HID devices. An empty value: one simulated sensor in
// drifting room air, of the model with humidity when `humidityModel` is set
// (plain frames, release 2.00). A file name: one simulated sensor playing
// that script.
BackendOrError MakeHidBackend(const std::optional<QString>& simulate, bool humidityModel = false);

}  // namespace co2
