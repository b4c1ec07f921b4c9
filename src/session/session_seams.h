#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <memory>

namespace co2 {

class Clock;
class HidBackend;
class UserLocale;

// What a session is started with, the same for every front end; tests pass
// their own clock, locale and simulated sensors. A front end that needs more
// holds this record beside its own few extras. The session shows nothing:
// its problems are signals, and each front end shows them its way.
struct SessionSeams {
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;
    std::unique_ptr<HidBackend> backend;
    QString programPath;                                 // the executable; the settings file lives beside it
    QStringList arguments;                               // without the program name
    QHostAddress relayListenAddress{QHostAddress::Any};  // where the relay server listens
};

}  // namespace co2
