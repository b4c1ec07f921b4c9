/*
 * Turns a text script for a simulated sensor into a list of steps, or into one error message.
 * LoadSensorScript opens the named file, refuses anything but a regular file of bounded size,
 * decodes it as UTF-8 and passes the text to ParseSensorScript. The parser takes one command a
 * line and stops at the first bad one, so a caller gets either the whole script or none of it.
 * Parse errors carry the line number, and the loader puts the file name in front.
 */
#include "sensor/sensor_script.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/sensor_frame.h"

namespace co2 {

namespace {

// Larger files are surely not scripts; refuse them before reading.
constexpr qint64 LargestScriptBytes = 64ll * 1024 * 1024;

// One or two ASCII hex digits, so "F" and "0F" both pass.
bool isHexByte(const QString& token)
{
    if (token.isEmpty() || token.size() > 2)
        return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) {
        // The range check must come first: U+0141 cut down to a byte would be 0x41, the letter A.
        return c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.unicode()));
    });
}

// Plain digits only, without a sign; empty when the value is above ScriptLongestPauseMs.
std::optional<std::uint32_t> parseMs(const QString& token)
{
    // Nine digits reach at most 999999999, so toUInt cannot overflow below.
    if (token.isEmpty() || token.size() > 9)
        return std::nullopt;
    for (const QChar c : token) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const auto value = token.toUInt();
    if (value > ScriptLongestPauseMs)
        return std::nullopt;
    return value;
}

// "45", "45.2" or "45.25" as hundredths of a percent; what a frame carries.
std::optional<unsigned> parseHundredths(const QString& token)
{
    static const QRegularExpression number(QStringLiteral("^([0-9]{1,3})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = number.match(token);
    if (!m.hasMatch())
        return std::nullopt;
    // Padding on the right gives a single decimal its weight: "45.2" becomes 45 and "20", thus
    // 4520, and "45" gets "00", thus 4500.
    const QString decimals = m.captured(2).leftJustified(2, QLatin1Char('0'));
    const unsigned value = m.captured(1).toUInt() * 100 + decimals.toUInt();
    // The value must fit the two bytes of the report: 655.35 gives 65535 and passes, 655.36 does
    // not.
    if (value > 0xFFFF)
        return std::nullopt;
    return value;
}

// Cuts long text for error messages, since a script line can be as long as the file.
QString quoted(const QString& text)
{
    constexpr int Shown = 40;
    return QLatin1Char('"') + (text.size() > Shown ? text.left(Shown) + QStringLiteral("...") : text)
           + QLatin1Char('"');
}

}  // namespace

ScriptParseResult ParseSensorScript(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    SensorScript script;
    // The sensor starts plugged in, so the first of the two plug commands must be "unplug", and
    // from then on they alternate.
    bool plugged = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        // Trimming also drops the carriage return of a CRLF file. Skipped lines still count, so
        // error numbers match the file.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString& why) {
            // The reason goes in last, so a percent sign quoted from the script is not taken for a
            // placeholder.
            return ScriptParseResult{std::nullopt, QStringLiteral("line %1: %2").arg(lineNumber).arg(why)};
        };
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
        const QString& keyword = tokens.front();
        ScriptStep step;
        step.line = lineNumber;

        // No keyword is as short as two characters, so a hex first token can only mean a report.
        if (isHexByte(keyword)) {
            if (tokens.size() != 8 || !std::all_of(tokens.begin(), tokens.end(), isHexByte))
                return fail(QStringLiteral("a report is eight hexadecimal bytes separated by blanks: ") + quoted(line));
            step.kind = ScriptStep::Kind::Report;
            for (int b = 0; b < 8; ++b)
                step.bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(tokens[b].toUInt(nullptr, 16));
        } else if (keyword == QLatin1String("humidity")) {
            // The token count is tested before tokens[1] is touched.
            const auto hundredths = tokens.size() == 2 ? parseHundredths(tokens[1]) : std::nullopt;
            if (!hundredths)
                return fail(QStringLiteral("humidity needs one percentage, 0 to 655.35 with at most two decimals"));
            step.kind = ScriptStep::Kind::Report;
            const auto hi = static_cast<std::uint8_t>(*hundredths >> 8);
            const auto lo = static_cast<std::uint8_t>(*hundredths & 0xFF);
            // The fourth byte is the sum of the first three, kept to eight bits. For 45.25 the
            // value is 4525, 0x11AD, so hi is 0x11 and lo is 0xAD.
            step.bytes = {ItemHumidity, hi, lo, static_cast<std::uint8_t>(ItemHumidity + hi + lo), 0x0D, 0, 0, 0};
        } else if (keyword == QLatin1String("interval") || keyword == QLatin1String("sleep")) {
            const auto ms = tokens.size() == 2 ? parseMs(tokens[1]) : std::nullopt;
            if (!ms)
                return fail(keyword
                            + QStringLiteral(" needs one number of milliseconds, 0 to %1").arg(ScriptLongestPauseMs));
            step.kind = keyword == QLatin1String("interval") ? ScriptStep::Kind::Interval : ScriptStep::Kind::Sleep;
            step.ms = *ms;
        } else if (keyword == QLatin1String("manufacturer") || keyword == QLatin1String("product")
                   || keyword == QLatin1String("serial")) {
            step.kind = keyword == QLatin1String("manufacturer") ? ScriptStep::Kind::Manufacturer
                        : keyword == QLatin1String("product")    ? ScriptStep::Kind::Product
                                                                 : ScriptStep::Kind::Serial;
            // Taken from the line, not the tokens, so blanks inside the text survive; with nothing
            // after the keyword the text is empty, which is accepted.
            step.text = line.mid(keyword.size()).trimmed();
        } else if (keyword == QLatin1String("unplug") || keyword == QLatin1String("plug")) {
            if (tokens.size() != 1)
                return fail(keyword + QStringLiteral(" takes nothing after it"));
            const bool plug = keyword == QLatin1String("plug");
            if (plug == plugged)
                return fail(plug ? QStringLiteral("plug: the sensor is already plugged in")
                                 : QStringLiteral("unplug: the sensor is already unplugged"));
            plugged = plug;
            step.kind = plug ? ScriptStep::Kind::Plug : ScriptStep::Kind::Unplug;
        } else {
            return fail(QStringLiteral("unknown command ") + quoted(line));
        }
        script.steps.push_back(std::move(step));
    }
    // A script of only comments and blank lines succeeds with no steps.
    return {std::move(script), {}};
}

ScriptParseResult LoadSensorScript(const QString& fileName)
{
    const auto fail = [&](const QString& why) {
        // Both arguments are filled in at once, so a "%2" in the file name stays as it is.
        return ScriptParseResult{std::nullopt, QStringLiteral("Simulation script %1: %2").arg(fileName, why)};
    };
    // Opened without waiting, so that a FIFO without a writer cannot hold
    // the start before signals are handled; only a regular file is read, as
    // a pipe or a device could keep the program waiting for its end.
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on every later return; only
    // the failure branch closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read.
    if (::fstat(fd, &status) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(status.st_mode))
        return fail(QStringLiteral("is a folder"));
    if (!S_ISREG(status.st_mode))
        return fail(QStringLiteral("not a regular file (a pipe or a device is not read)"));
    if (file.size() > LargestScriptBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(LargestScriptBytes));
    // One byte past the limit is asked for, so a file that grew after the size check is refused
    // below, not silently cut short.
    const QByteArray bytes = file.read(LargestScriptBytes + 1);
    // A failed read can also return an empty array, which would otherwise pass for an empty
    // script.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (bytes.size() > LargestScriptBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(LargestScriptBytes));
    ScriptParseResult result = ParseSensorScript(QString::fromUtf8(bytes));
    if (!result.script)
        return fail(result.error);
    return result;
}

}  // namespace co2
