#pragma once

#include <QObject>
#include <functional>

#include "settings/settings.h"

namespace co2 {

// Owns the one `Settings` record of the process. Every change goes through
// update(), and settingsChanged() follows any change that happened, so the
// option dialog (which shows the dialog values) and the record never
// disagree: the dialog writes each edit through update() and refreshes its
// controls on settingsChanged().
//
//   model.update([&](Settings& s) { LoadSettings(s, file, locale, windows); });
//   model.update([&](Settings& s) { s.Option.ALM1 = edit->text(); });
class SettingsModel : public QObject {
    Q_OBJECT

public:
    explicit SettingsModel(QObject* parent = nullptr) : QObject(parent) {}

    const Settings& settings() const { return m_settings; }

    // Runs change on the record; emits settingsChanged() when it changed
    // anything. A change may call update() again.
    void update(const std::function<void(Settings&)>& change);

signals:
    void settingsChanged();

private:
    Settings m_settings;
};

}  // namespace co2
