#pragma once

#include <QString>

namespace co2 {

class ProfileFile;

// The [Web] section of the settings file: a live page for browsers, with a
// small JSON interface, on loopback unless Address says otherwise. A server
// and a port of its own, apart from [Metrics]: a crowd of browsers holding
// event streams never stands in a collector's way.
struct WebSettings {
    bool Enable = false;
    int Port = 9465;
    QString Address = QStringLiteral("127.0.0.1");
    QString PortError;  // a Port that is no port 1..65535: why nothing listens

    bool operator==(const WebSettings&) const = default;
};

WebSettings ReadWebSettings(const ProfileFile& profile);

}  // namespace co2
