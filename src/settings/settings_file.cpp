#include "settings/settings_file.h"

#include <QFileInfo>
#include <algorithm>

#include "core/user_locale.h"
#include "settings/decimal_text.h"
#include "settings/metrics_settings.h"
#include "settings/mqtt_settings.h"
#include "settings/profile_file.h"
#include "settings/sensor_correction.h"
#include "settings/settings_location.h"

namespace co2 {

namespace {

const QString Option = QStringLiteral("Option");
const QString InputPort = QStringLiteral("InputPort");
const QString OutputPort = QStringLiteral("OutputPort");
const QString LinearCorrection = QStringLiteral("LinearCorrection");
const QString AlartColor = QStringLiteral("AlartColor");
const QString Notify = QStringLiteral("Notify");

// Flags and integers take their default when the key is missing or its
// text is no integer; a flag is on when its integer is not 0.
class Reader {
public:
    explicit Reader(const ProfileFile& file) : m_file(file) {}

    QString text(const QString& section, const char* key, const QString& defaultValue) const
    {
        return m_file.value(section, QLatin1String(key), defaultValue);
    }

    std::int32_t integer(const QString& section, const char* key, std::int32_t defaultValue) const
    {
        const std::optional<QString> value = m_file.value(section, QLatin1String(key));
        return value ? ProfileInteger(*value).value_or(defaultValue) : defaultValue;
    }

    // False where integer() gives its default.
    bool holdsInteger(const QString& section, const char* key) const
    {
        const std::optional<QString> value = m_file.value(section, QLatin1String(key));
        return value && ProfileInteger(*value).has_value();
    }

    bool flag(const QString& section, const char* key, bool defaultValue) const
    {
        return integer(section, key, defaultValue ? 1 : 0) != 0;
    }

    std::uint32_t colour(const QString& section, const char* key, std::uint32_t defaultValue) const
    {
        return static_cast<std::uint32_t>(integer(section, key, static_cast<std::int32_t>(defaultValue)));
    }

private:
    const ProfileFile& m_file;
};

// A key the profile refuses (a text that would break its line) is left out;
// the other keys are still written.
class Writer {
public:
    explicit Writer(ProfileFile& file) : m_file(file) {}

    void text(const QString& section, const QString& key, const QString& value)
    {
        if (!m_file.setValue(section, key, value))
            m_complete = false;
    }
    void text(const QString& section, const char* key, const QString& value)
    {
        text(section, QLatin1String(key), value);
    }
    void flag(const QString& section, const char* key, bool on)
    {
        text(section, key, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void integer(const QString& section, const char* key, std::int32_t value)
    {
        text(section, key, QString::number(value));
    }
    void colour(const QString& section, const char* key, std::uint32_t value)
    {
        text(section, key, QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
    }
    bool complete() const { return m_complete; }

private:
    ProfileFile& m_file;
    bool m_complete = true;
};

// Decimal integer texts read as texts: blanks removed, then as an integer.
std::int32_t integerText(const Reader& in, const QString& section, const char* key, std::int32_t defaultValue)
{
    QString text = in.text(section, key, QString::number(defaultValue));
    text.remove(QLatin1Char(' '));
    return ProfileInteger(text).value_or(defaultValue);
}

int clampedSum(int a, int b)
{
    return static_cast<int>(std::clamp<qint64>(qint64{a} + b, INT32_MIN, INT32_MAX));
}

// Sizes as stored first, then the place, which the window keeps inside the
// work area of its screen.
void place(PlacedWindow& window, const Reader& in, const char* topKey, const char* leftKey, const char* widthKey,
           const char* heightKey, int defaultTop, int defaultLeft)
{
    const QRect frame = window.outerFrame();
    window.setOuterSize(in.integer(Option, widthKey, frame.width()), in.integer(Option, heightKey, frame.height()));
    int top = in.integer(Option, topKey, defaultTop);
    int left = in.integer(Option, leftKey, defaultLeft);
    window.fitToWorkArea(top, left);
    window.setTop(top);
    window.setLeft(left);
}

void placeWindows(const Reader& in, const SettingsWindows& windows)
{
    if (windows.main)
        place(*windows.main, in, "MainTop", "MainLeft", "MainWidth", "MainHeight", NeverPlaced, NeverPlaced);
    if (windows.report) {
        // Never placed: right below the main window at its place just applied.
        int top = NeverPlaced;
        int left = NeverPlaced;
        if (windows.main) {
            const QRect mainFrame = windows.main->outerFrame();
            top = clampedSum(mainFrame.top(), mainFrame.height());
            left = mainFrame.left();
        }
        place(*windows.report, in, "ReportTop", "ReportLeft", "ReportWidth", "ReportHeight", top, left);
        if (windows.main)
            windows.report->placedBelowMain(!in.holdsInteger(Option, "ReportTop"),
                                            !in.holdsInteger(Option, "ReportLeft"));
    }
    // Never placed: centred on its screen, at the size it was made with.
    if (windows.history)
        place(*windows.history, in, "HistoryTop", "HistoryLeft", "HistoryWidth", "HistoryHeight", NeverPlaced,
              NeverPlaced);
}

void writePlace(Writer& out, const PlacedWindow* window, const char* topKey, const char* leftKey, const char* widthKey,
                const char* heightKey)
{
    if (!window)
        return;
    const QRect frame = window->outerFrame();
    out.integer(Option, topKey, frame.top());
    out.integer(Option, leftKey, frame.left());
    out.integer(Option, widthKey, frame.width());
    out.integer(Option, heightKey, frame.height());
}

void readOutputSections(Settings& settings, const ProfileFile& profile)
{
    settings.MQTT = ReadMqttSettings(profile);
    settings.Metrics = ReadMetricsSettings(profile);
    settings.Web = ReadWebSettings(profile);
}

// Out-of-range values are read as the nearest sane one: no negative margin,
// none wider than the scale, a pause of one minute to one day.
void readNotify(Settings::NotifySection& notify, const Reader& in)
{
    notify.Enable = in.flag(Notify, "Enable", true);
    notify.Hysteresis = std::clamp(integerText(in, Notify, "Hysteresis", 50), 0, MaxNoticeHysteresis);
    notify.RepeatMinutes = std::clamp(integerText(in, Notify, "RepeatMinutes", 10), 1, MaxNoticeRepeatMinutes);
}

}  // namespace

LegacyCodePage LegacyCodePageFor(const UserLocale& locale)
{
    return locale.isJapanese() ? LegacyCodePage::Japanese : LegacyCodePage::Western;
}

bool SettingsFileUnreadable(const QString& path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return false;
    return !ProfileFile::read(path, LegacyCodePage::Western);
}

SettingsLoad LoadSettings(Settings& settings, const QString& settingsFile, const UserLocale& locale,
                          const SettingsWindows& windows)
{
    std::optional<ProfileFile> file;
    SettingsLoad outcome = SettingsLoad::Loaded;
    // A dangling link is something there, not a file to create through.
    if (!QFileInfo::exists(settingsFile) && !QFileInfo(settingsFile).isSymLink()) {
        if (ProfileFile().write(settingsFile)) {
            // A newcomer's file keeps a record from the start; files from
            // before the key keep running as they did.
            file = ProfileFile();
            file->setValue(Option, QStringLiteral("DailySave"), QStringLiteral("1"));
        } else
            outcome = SettingsLoad::NotCreated;
    } else {
        file = ProfileFile::read(settingsFile, LegacyCodePageFor(locale));
        if (!file)
            outcome = SettingsLoad::Unreadable;
        else if (!file->decoded())
            outcome = SettingsLoad::Undecodable;
    }
    // Without a file, the defaults of one without keys: the record's initial
    // values would switch the input to TCP and leave the sensor unopened.
    ApplySettings(settings, file.value_or(ProfileFile()), settingsFile, locale, windows);
    return outcome;
}

void LoadOutputSections(Settings& settings, const QString& settingsFile, const UserLocale& locale)
{
    std::optional<ProfileFile> file;
    if (!settingsFile.isEmpty())
        file = ProfileFile::read(settingsFile, LegacyCodePageFor(locale));
    readOutputSections(settings, file.value_or(ProfileFile()));
}

void ApplySettings(Settings& settings, const ProfileFile& profile, const QString& settingsFile,
                   const UserLocale& locale, const SettingsWindows& windows)
{
    const Reader in(profile);
    const QString defaultDateFormat = DefaultDateFormat(locale);
    auto& option = settings.Option;

    // [Option] Version names the program that wrote the file; nothing depends on it.
    option.ALM1 = in.text(Option, "ALM1", option.ALM1);
    option.ALM2 = in.text(Option, "ALM2", option.ALM2);
    // A file edited by hand may hold them the wrong way round; the texts stay
    // as written until OK.
    settings.InEffect.Levels = OrderedLevels(ProfileInteger(option.ALM1).value_or(1000),
                                             ProfileInteger(option.ALM2).value_or(1500));
    option.DispALM = in.flag(Option, "DispALM", option.DispALM);
    option.DispTime = in.flag(Option, "DispTime", option.DispTime);
    option.DispTemp = in.flag(Option, "DispTemp", option.DispTemp);
    option.Celsius = in.flag(Option, "Celsius", option.Celsius);
    settings.InEffect.Celsius = option.Celsius;
    option.FivePpmStep = in.flag(Option, "5ppmStep", option.FivePpmStep);
    option.TempAdj = in.text(Option, "TempAdj", option.TempAdj);
    option.DateFormat = in.text(Option, "DateFormat", defaultDateFormat);
    option.MaxRecords = std::max(integerText(in, Option, "MaxRecords", 20000), 1);

    option.StayOnTop = in.flag(Option, "StayOnTop", false);
    if (windows.SetStayOnTop)
        windows.SetStayOnTop(option.StayOnTop);
    option.NoTitle = in.flag(Option, "NoTitle", false);
    if (windows.SetNoTitle)
        windows.SetNoTitle(option.NoTitle);
    placeWindows(in, windows);

    // Compared unsigned: a negative number acts as a very long time-out.
    option.RetryTime = RetrySecondsInEffect(
        static_cast<std::uint32_t>(in.integer(Option, "RetryTime", DefaultRetrySeconds)));
    option.DevNumChgMsg = in.flag(Option, "DevNumChgMsg", true);
    option.SaveFolder = in.text(Option, "SaveFolder", DefaultSaveFolder(settingsFile));
    option.DailySave = in.flag(Option, "DailySave", false);
    option.TrayIcon = in.flag(Option, "TrayIcon", true);
    option.CloseToTray = in.flag(Option, "CloseToTray", false);
    option.DispHumid = in.flag(Option, "DispHumid", true);

    auto& input = settings.InputPort;
    input.USBenable = in.flag(InputPort, "USBenable", true);
    input.USBnum = in.text(InputPort, "USBnum", input.USBnum);
    if (const std::optional<CorrectionTexts> texts = TakeCorrectionApart(
            profile.value(LinearCorrection, SensorKey(input.USBnum.trimmed()), QString())))
        ApplyCorrectionTexts(settings, *texts, locale);

    auto& colours = settings.AlartColor;
    colours.Level0 = in.colour(AlartColor, "Level0", colours.Level0);
    colours.Level1 = in.colour(AlartColor, "Level1", colours.Level1);
    colours.Level2 = in.colour(AlartColor, "Level2", colours.Level2);

    input.TCPhost = in.text(InputPort, "TCPhost", input.TCPhost);
    input.TCPport = in.text(InputPort, "TCPport", input.TCPport);
    // Only the low 8 bits count: 300 is USB number 44.
    settings.InEffect.UsbNumber = static_cast<std::uint8_t>(ProfileInteger(input.USBnum).value_or(1) & 0xFF);

    auto& output = settings.OutputPort;
    output.TCPenable = in.flag(OutputPort, "TCPenable", output.TCPenable);
    output.TCPport = in.text(OutputPort, "TCPport", output.TCPport);
    output.BoundIP = in.text(OutputPort, "BoundIP", QString()).trimmed();
    output.BoundPort = integerText(in, OutputPort, "BoundPort", 0);
    output.ConnectTimeout = integerText(in, OutputPort, "ConnectTimeout", 10000);
    // Relay clients served at once; a file that names none gets the default
    // and is not given the key.
    output.MaxClients = integerText(in, OutputPort, "MaxClients", 256);
    if (output.MaxClients < 1)
        output.MaxClients = 256;

    readNotify(settings.Notify, in);
    readOutputSections(settings, profile);

    ReadTempAdj(settings, locale);
}

bool SaveSettings(const Settings& settings, const QString& settingsFile, const QString& titleBase,
                  const UserLocale& locale, const SettingsWindows& windows, QString* error)
{
    // An existing file that cannot be read or decoded is left alone rather
    // than replaced.
    std::optional<ProfileFile> file = ProfileFile::readOrNew(settingsFile, LegacyCodePageFor(locale));
    if (!file || !file->decoded()) {
        if (error)
            *error = !file ? QStringLiteral("the file cannot be read") : QStringLiteral("the file is not plain text");
        return false;
    }

    // The order of the writes is the order of sections and keys in a file
    // written from scratch: new keys go to the end of their section, new
    // sections to the end of the file.
    Writer out(*file);
    const auto& option = settings.Option;
    out.text(Option, "Version", titleBase);
    out.text(Option, "ALM1", option.ALM1);
    out.text(Option, "ALM2", option.ALM2);
    out.flag(Option, "StayOnTop", option.StayOnTop);
    out.flag(Option, "NoTitle", option.NoTitle);
    out.flag(Option, "DispALM", option.DispALM);
    out.flag(Option, "DispTime", option.DispTime);
    out.flag(Option, "DispTemp", option.DispTemp);
    out.flag(Option, "Celsius", option.Celsius);
    out.flag(Option, "5ppmStep", option.FivePpmStep);
    out.text(Option, "TempAdj", DecimalPointText(option.TempAdj, locale));
    out.text(Option, "DateFormat", option.DateFormat);
    out.integer(Option, "MaxRecords", option.MaxRecords);
    // Written as the signed 32-bit pattern, so that it reads back the same.
    out.integer(Option, "RetryTime", static_cast<std::int32_t>(option.RetryTime));
    out.text(Option, "SaveFolder", option.SaveFolder);

    const auto& input = settings.InputPort;
    out.flag(InputPort, "USBenable", input.USBenable);
    out.text(InputPort, "USBnum", input.USBnum);
    out.text(InputPort, "TCPhost", input.TCPhost);
    out.text(InputPort, "TCPport", input.TCPport);

    const auto& output = settings.OutputPort;
    out.flag(OutputPort, "TCPenable", output.TCPenable);
    out.text(OutputPort, "TCPport", output.TCPport);
    out.text(OutputPort, "BoundIP", output.BoundIP);
    out.integer(OutputPort, "BoundPort", output.BoundPort);
    out.integer(OutputPort, "ConnectTimeout", output.ConnectTimeout);

    out.flag(Option, "DevNumChgMsg", option.DevNumChgMsg);

    QString number = input.USBnum;
    number.remove(QLatin1Char(' '));
    out.text(LinearCorrection, SensorKey(number), StoredCorrection(settings, locale));

    out.colour(AlartColor, "Level0", settings.AlartColor.Level0);
    out.colour(AlartColor, "Level1", settings.AlartColor.Level1);
    out.colour(AlartColor, "Level2", settings.AlartColor.Level2);

    writePlace(out, windows.main, "MainTop", "MainLeft", "MainWidth", "MainHeight");
    writePlace(out, windows.report, "ReportTop", "ReportLeft", "ReportWidth", "ReportHeight");
    // The program's own keys come after those every file has.
    out.flag(Option, "DailySave", option.DailySave);
    writePlace(out, windows.history, "HistoryTop", "HistoryLeft", "HistoryWidth", "HistoryHeight");

    out.flag(Option, "TrayIcon", option.TrayIcon);
    out.flag(Option, "CloseToTray", option.CloseToTray);
    // Only a file that has switched the humidity off has the key: the
    // settings of the model without humidity stay as they were.
    if (!option.DispHumid || file->value(Option, QStringLiteral("DispHumid")))
        out.flag(Option, "DispHumid", option.DispHumid);
    out.flag(Notify, "Enable", settings.Notify.Enable);
    out.integer(Notify, "Hysteresis", settings.Notify.Hysteresis);
    out.integer(Notify, "RepeatMinutes", settings.Notify.RepeatMinutes);

    if (!file->write(settingsFile, error))
        return false;
    if (out.complete())
        return true;
    if (error)
        *error = QStringLiteral("some values cannot be stored in the file's encoding");
    return false;
}

}  // namespace co2
