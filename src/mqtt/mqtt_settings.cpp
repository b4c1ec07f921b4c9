/*
 * Turns the MQTT section of a settings file into an MqttSettings. Each field starts with the
 * default of the struct and keeps it when its key is missing; numbers and the topic prefix also
 * fall back when they are unusable. Of the password only the file's path is kept, and the function
 * at the end reads the secret from it.
 */
#include "mqtt/mqtt_settings.h"

#include <QFile>
#include <sys/stat.h>

#include "relay/tcp_port.h"
#include "settings/profile_file.h"

namespace co2 {

namespace {

const QString Section = QStringLiteral("MQTT");

// Any whole number but 0 means true, so "2" is true; text that is no number, such as "yes", or an
// empty value gives the default.
bool flag(const ProfileFile& profile, const char* key, bool defaultValue)
{
    const std::optional<QString> text = profile.value(Section, QString::fromLatin1(key));
    if (!text)
        return defaultValue;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? value != 0 : defaultValue;
}

}  // namespace

MqttSettings ReadMqttSettings(const ProfileFile& profile)
{
    MqttSettings s;
    s.Enable = flag(profile, "Enable", s.Enable);
    s.Host = profile.value(Section, QStringLiteral("Host"), s.Host);
    // A bad port, 0 included, leaves s.Port at its default and puts the reason in PortError, so
    // the caller can tell it from a missing key.
    if (const std::optional<QString> text = profile.value(Section, QStringLiteral("Port"))) {
        const std::optional<int> port = TcpPortFromText(*text);
        if (port && *port > 0)
            s.Port = *port;
        else
            s.PortError = QStringLiteral("MQTT: not a port number 1-65535: \"%1\"").arg(*text);
    }
    s.TLSCAFile = profile.value(Section, QStringLiteral("TLSCAFile"), s.TLSCAFile);
    s.Username = profile.value(Section, QStringLiteral("Username"), s.Username);
    s.PasswordFile = profile.value(Section, QStringLiteral("PasswordFile"), s.PasswordFile);
    s.TopicPrefix = profile.value(Section, QStringLiteral("TopicPrefix"), s.TopicPrefix);
    // A topic level may not be empty or hold wildcards.
    while (s.TopicPrefix.endsWith(QLatin1Char('/')))
        s.TopicPrefix.chop(1);
    // By now "home/co2//" is "home/co2" and "/" is empty. The empty one and one like "home/#" are
    // replaced whole by the default, not repaired.
    if (s.TopicPrefix.isEmpty() || s.TopicPrefix.contains(QLatin1Char('#')) || s.TopicPrefix.contains(QLatin1Char('+')))
        s.TopicPrefix = MqttSettings().TopicPrefix;
    s.Retain = flag(profile, "Retain", s.Retain);
    s.Discovery = flag(profile, "Discovery", s.Discovery);
    s.DiscoveryPrefix = profile.value(Section, QStringLiteral("DiscoveryPrefix"), s.DiscoveryPrefix);
    s.SensorId = profile.value(Section, QStringLiteral("SensorId"), s.SensorId);
    return s;
}

MqttSettings LoadMqttSettings(const QString& settingsFile)
{
    const std::optional<ProfileFile> profile = ProfileFile::read(settingsFile);
    return profile ? ReadMqttSettings(*profile) : MqttSettings();
}

PasswordOrError ReadPasswordFile(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {std::nullopt, QStringLiteral("MQTT: cannot read the password file %1").arg(path)};
    // Any right for group or others refuses the file: 0600 and 0400 pass, 0640 and 0604 do not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {std::nullopt, QStringLiteral("MQTT: the password file %1 may be read or changed by others; "
                                             "not used until only its owner may (chmod 600 %1)")
                                  .arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("MQTT: cannot read the password file %1").arg(path)};
    QByteArray password = file.read(4096);
    const qsizetype end = password.indexOf('\n');
    if (end >= 0)
        password.truncate(end);
    if (password.endsWith('\r'))
        password.chop(1);
    // An empty first line gives an empty password, not an error.
    return {password, QString()};
}

}  // namespace co2
