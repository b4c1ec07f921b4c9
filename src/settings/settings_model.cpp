/*
 * Copies the record before a change and signals only if the two then differ.
 */
#include "settings/settings_model.h"

namespace co2 {

void SettingsModel::update(const std::function<void(Settings&)>& change)
{
    const Settings before = m_settings;
    change(m_settings);
    if (!(m_settings == before))
        emit settingsChanged();
}

}  // namespace co2
