#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <memory>

namespace co2 {

class Clock;
class HidBackend;
class MessageBoxService;
class UserLocale;

// What a session is started with, the same for every front end; tests pass
// their own clock, locale, message boxes and simulated sensors. A front end
// that needs more holds this record beside its own few extras.
struct SessionSeams {
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;
    MessageBoxService* boxes = nullptr;
    std::unique_ptr<HidBackend> backend;
    QString programPath;                                 // the executable; the settings file lives beside it
    QStringList arguments;                               // without the program name
    QHostAddress relayListenAddress{QHostAddress::Any};  // where the relay server listens
};

}  // namespace co2
