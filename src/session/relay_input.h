#pragma once

#include <functional>

#include "session/sensor_input.h"

namespace co2 {

class NetworkRelay;
class SensorLinkHost;
class SettingsModel;
class UserLocale;

// Another monitor's relay at InputPort.TCPhost and TCPport: open is a
// connect, told when it has ended; the input is named after the relay once
// it is up.
class RelayInput final : public SensorInput {
    Q_OBJECT
public:
    RelayInput(NetworkRelay& relay, const SettingsModel& settings, const UserLocale& locale,
               std::function<void(const QString&)> setInputName);

    void open(Asked asked) override;
    void close() override;
    bool isOpen() const override;
    // The second line of "TCP client open error" after a connect failed:
    // host, port and the reason.
    QString failureLine() const;

private:
    void connectEnded(bool connected);

    NetworkRelay& m_relay;
    const SettingsModel& m_settings;
    const UserLocale& m_locale;
    std::function<void(const QString&)> m_setInputName;
    bool m_connecting = false;
};

}  // namespace co2
