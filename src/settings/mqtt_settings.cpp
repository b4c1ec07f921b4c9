#include "settings/mqtt_settings.h"

#include "core/visible_text.h"
#include "settings/profile_file.h"
#include "settings/section_values.h"

namespace co2 {

namespace {

const QString Section = QStringLiteral("MQTT");

// Why the text is no clean text for a topic, or empty.
QString textProblem(const QString& text)
{
    // A lone surrogate cannot become UTF-8; U+FFFD stands for bytes that
    // could not be read as text.
    if (!text.isValidUtf16() || text.contains(QChar(QChar::ReplacementCharacter)))
        return QStringLiteral("it holds bytes that are not valid UTF-8");
    for (const char32_t c : text.toUcs4())
        if (IsControlCharacter(c))
            return QStringLiteral("it holds a control character");
    return QString();
}

// Why the text cannot be the levels of a topic, or empty.
QString topicProblem(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("it is empty");
    if (const QString problem = textProblem(text); !problem.isEmpty())
        return problem;
    if (text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('#')))
        return QStringLiteral("it holds a wildcard (+ or #)");
    if (text.split(QLatin1Char('/')).contains(QString()))
        return QStringLiteral("it has an empty level");
    return QString();
}

// A topic part that is not usable falls back to its default, and says so.
QString topicPart(const ProfileFile& profile, const char* key, const QString& defaultValue, QStringList& problems)
{
    const QString name = QString::fromLatin1(key);
    QString text = profile.value(Section, name, defaultValue);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QString problem = topicProblem(text);
    if (problem.isEmpty())
        return text;
    problems << QStringLiteral("MQTT: %1 \"%2\" cannot be used in a topic: %3; \"%4\" is used")
                    .arg(name, VisibleText(text), problem, defaultValue);
    return defaultValue;
}

}  // namespace

MqttSettings ReadMqttSettings(const ProfileFile& profile)
{
    MqttSettings s;
    s.Enable = SectionFlag(profile, Section, QStringLiteral("Enable"), s.Enable);
    s.Host = profile.value(Section, QStringLiteral("Host"), s.Host);
    s.Port = SectionPort(profile, Section, QStringLiteral("Port"), s.Port, s.PortError);
    s.TLSCAFile = profile.value(Section, QStringLiteral("TLSCAFile"), s.TLSCAFile);
    s.Username = profile.value(Section, QStringLiteral("Username"), s.Username);
    s.PasswordFile = profile.value(Section, QStringLiteral("PasswordFile"), s.PasswordFile);
    s.TopicPrefix = topicPart(profile, "TopicPrefix", s.TopicPrefix, s.Problems);
    s.Retain = SectionFlag(profile, Section, QStringLiteral("Retain"), s.Retain);
    s.Discovery = SectionFlag(profile, Section, QStringLiteral("Discovery"), s.Discovery);
    s.DiscoveryPrefix = topicPart(profile, "DiscoveryPrefix", s.DiscoveryPrefix, s.Problems);
    s.SensorId = profile.value(Section, QStringLiteral("SensorId"), s.SensorId);
    s.DeviceName = profile.value(Section, QStringLiteral("DeviceName"), s.DeviceName);
    // Other characters become "_" in the topic, as they always have; these
    // are a mistake in the file worth a word.
    const QString trimmed = s.SensorId.trimmed();
    if (!trimmed.isEmpty()) {
        const QString problem = textProblem(trimmed);
        if (!problem.isEmpty())
            s.Problems << QStringLiteral("MQTT: SensorId \"%1\" is not clean text: %2; each such character "
                                         "is \"_\" in the topic")
                              .arg(VisibleText(trimmed), problem);
    }
    return s;
}

}  // namespace co2
