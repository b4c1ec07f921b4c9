#include "history/saved_file_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <optional>

namespace co2 {

namespace {

constexpr std::int16_t LargestCo2 = 32767;

// The order of year, month and day in a date format: 'y', 'm', 'd'. An "m"
// after an hour token is minutes and no part of the date.
QByteArray DateOrder(const QString& dateFormat)
{
    QByteArray order;
    bool afterHour = false;
    const QString f = dateFormat.toLower();
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f.at(i);
        qsizetype run = 1;
        while (i + run < f.size() && f.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('y') || c == QLatin1Char('d') || (c == QLatin1Char('m') && !afterHour))
            order.append(c.toLatin1());
        if (c == QLatin1Char('h'))
            afterHour = true;
        else if (c == QLatin1Char('y') || c == QLatin1Char('d'))
            afterHour = false;
        i += run;
    }
    return order;
}

// The runs of digits in a time stamp; a stamp with more than six is no
// stamp of ours.
struct Numbers {
    std::array<int, 6> value{};
    std::array<int, 6> width{};
    int count = 0;
    bool ok = true;
};

Numbers NumbersOf(const char* begin, const char* end)
{
    Numbers n;
    for (const char* p = begin; p < end;) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        if (n.count == 6) {
            n.ok = false;
            return n;
        }
        int v = 0;
        int w = 0;
        for (; p < end && *p >= '0' && *p <= '9' && w < 9; ++p, ++w)
            v = v * 10 + (*p - '0');
        if (p < end && *p >= '0' && *p <= '9') {
            n.ok = false;
            return n;
        }
        n.value[n.count] = v;
        n.width[n.count] = w;
        ++n.count;
    }
    return n;
}

// Local midnight-to-hour offsets are asked of the time zone once per hour
// of the file, not per line: 1.3 million lines must load in seconds.
class LocalTimes {
public:
    std::optional<qint64> msecs(const QDate& date, int h, int m, int s)
    {
        if (!date.isValid() || h > 23 || m > 59 || s > 59)
            return std::nullopt;
        const qint64 key = date.toJulianDay() * 24 + h;
        if (key != m_key) {
            const QDateTime start(date, QTime(h, 0));
            if (!start.isValid())
                return std::nullopt;
            m_key = key;
            m_hourStart = start.toMSecsSinceEpoch();
        }
        return m_hourStart + (m * 60 + s) * 1000;
    }

private:
    qint64 m_key = -1;
    qint64 m_hourStart = 0;
};

QDate DateOf(const Numbers& n, int dateCount, const QByteArray& order)
{
    int y = 0, mo = 0, d = 0;
    QByteArray use = order;
    if (use.size() != dateCount) {
        // A format changed since the file was written: only a stamp that
        // starts with a four-digit year says its order by itself.
        if (dateCount == 3 && n.width[0] == 4)
            use = "ymd";
        else
            return {};
    }
    for (int i = 0; i < dateCount; ++i) {
        const char part = use.at(i);
        if (part == 'y')
            y = n.width[i] <= 2 ? 2000 + n.value[i] : n.value[i];
        else if (part == 'm')
            mo = n.value[i];
        else
            d = n.value[i];
    }
    if (y == 0 || mo == 0 || d == 0)
        return {};
    return QDate(y, mo, d);
}

// "yyyy-mm-dd.csv": the readings of that day, so they end before the next
// midnight (the nightly save runs up to 30 s into it). "yyyy-mm-dd hh-mm.csv":
// saved at that minute.
std::optional<QDateTime> EndOfName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2})-(\\d{2}))?\\.csv$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (match.captured(4).isEmpty())
        return QDateTime(date.addDays(1), QTime(0, 0, 59));
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), 59);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<std::int16_t> Co2Of(const char* begin, const char* end, std::uint8_t& flags)
{
    const bool blank = begin < end && *begin == ' ';
    while (begin < end && *begin == ' ')
        ++begin;
    if (end - begin == 4 && std::equal(begin, end, "----"))
        return HistoryPoint::NoCo2;
    if (begin == end || end - begin > 5)
        return std::nullopt;
    int v = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        v = v * 10 + (*p - '0');
    }
    if (v > LargestCo2)
        return std::nullopt;
    if (v >= 1000 && blank)
        flags |= HistoryPoint::Co2Padded;
    return static_cast<std::int16_t>(v);
}

// "%3.1f": an optional minus, digits, one decimal after "." (or ",", a
// locale's decimal comma).
std::optional<std::int16_t> TenthsOf(const char* begin, const char* end, std::uint8_t& flags)
{
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\r'))
        --end;
    bool negative = false;
    if (begin < end && *begin == '-') {
        negative = true;
        ++begin;
    }
    if (end - begin < 3 || (end[-2] != '.' && end[-2] != ',') || end[-1] < '0' || end[-1] > '9')
        return std::nullopt;
    long v = 0;
    for (const char* p = begin; p < end - 2; ++p) {
        if (*p < '0' || *p > '9' || v > 10000)
            return std::nullopt;
        v = v * 10 + (*p - '0');
    }
    v = v * 10 + (end[-1] - '0');
    if (negative && v == 0)
        flags |= HistoryPoint::NegativeZero;
    return static_cast<std::int16_t>(negative ? -v : v);
}

struct Line {
    Numbers stamp;
    std::int16_t co2 = 0;
    std::int16_t tenths = 0;
    std::uint8_t flags = 0;
};

std::optional<Line> LineOf(const char* begin, const char* end, std::uint8_t unitFlag)
{
    // "<stamp>, <CO2>, <temperature>": the stamp holds no ", " of its own.
    const QByteArrayView text(begin, end - begin);
    const qsizetype first = text.indexOf(", ");
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(", ", first + 2);
    if (second < 0)
        return std::nullopt;
    Line line;
    line.flags = unitFlag;
    line.stamp = NumbersOf(begin, begin + first);
    if (!line.stamp.ok || line.stamp.count < 3)
        return std::nullopt;
    const auto co2 = Co2Of(begin + first + 2, begin + second, line.flags);
    const auto tenths = TenthsOf(begin + second + 2, end, line.flags);
    if (!co2 || !tenths)
        return std::nullopt;
    line.co2 = *co2;
    line.tenths = *tenths;
    return line;
}

}  // namespace

std::optional<HistoryPoint> PointFromTexts(qint64 msecs, const QString& co2Text, const QString& tempText,
                                           bool celsius)
{
    const QByteArray co2 = co2Text.toLatin1();
    const QByteArray temperature = tempText.toLatin1();
    std::uint8_t flags = celsius ? 0 : HistoryPoint::Fahrenheit;
    const auto value = Co2Of(co2.constData(), co2.constData() + co2.size(), flags);
    const auto tenths = TenthsOf(temperature.constData(), temperature.constData() + temperature.size(), flags);
    if (!value || !tenths)
        return std::nullopt;
    return HistoryPoint{msecs - msecs % 1000, *value, *tenths, flags};
}

SavedFile ReadSavedFile(const QByteArray& bytes, const QString& fileName, const QString& dateFormat)
{
    SavedFile out;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    if (end - p >= 3 && std::equal(p, p + 3, "\xEF\xBB\xBF"))
        p += 3;
    auto nextLine = [&](const char*& from) {
        const char* stop = std::find(from, end, '\n');
        const char* lineEnd = (stop > from && stop[-1] == '\r') ? stop - 1 : stop;
        const QByteArrayView line(from, lineEnd - from);
        from = stop < end ? stop + 1 : end;
        return line;
    };
    const QByteArrayView header = nextLine(p);
    std::uint8_t unitFlag = 0;
    if (header == "DateTime, CO2(ppm), Temp(C)") {
        unitFlag = 0;
    } else if (header == "DateTime, CO2(ppm), Temp(F)") {
        unitFlag = HistoryPoint::Fahrenheit;
    } else {
        if (header == "D0,D1,D2,D3,D4,D5,D6,D7, Time")
            out.kind = SavedFile::Kind::Raw;
        return out;
    }

    std::vector<Line> lines;
    while (p < end) {
        const QByteArrayView text = nextLine(p);
        if (text.trimmed().isEmpty())
            continue;  // the empty line at a file's end
        if (auto line = LineOf(text.data(), text.data() + text.size(), unitFlag))
            lines.push_back(*line);
        else
            ++out.skippedLines;
    }
    if (lines.empty())
        return out;

    const QByteArray order = DateOrder(dateFormat);
    const std::optional<QDateTime> nameEnd = EndOfName(fileName);
    LocalTimes times;
    out.points.reserve(lines.size());
    // Lines without a date take theirs from the name, counting back from the
    // file's end: a time later than the one after it lies a day earlier.
    std::optional<qint64> later = nameEnd ? std::optional<qint64>(nameEnd->toMSecsSinceEpoch()) : std::nullopt;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const Numbers& n = it->stamp;
        const int dateCount = n.count - 3;
        const int h = n.value[dateCount], m = n.value[dateCount + 1], s = n.value[dateCount + 2];
        std::optional<qint64> when;
        if (dateCount > 0) {
            when = times.msecs(DateOf(n, dateCount, order), h, m, s);
        } else if (later) {
            QDate day = QDateTime::fromMSecsSinceEpoch(*later).date();
            when = times.msecs(day, h, m, s);
            if (when && *when > *later)
                when = times.msecs(day.addDays(-1), h, m, s);
        }
        if (!when) {
            ++out.skippedLines;
            continue;
        }
        later = *when;
        out.points.push_back({*when, it->co2, it->tenths, it->flags});
    }
    if (out.points.empty())
        return out;
    std::reverse(out.points.begin(), out.points.end());
    out.kind = SavedFile::Kind::Readings;
    return out;
}

SavedFolder ReadSavedFolder(const QString& folder, const QString& dateFormat)
{
    SavedFolder out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")},
                                            QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            out.brokenFiles << name;
            continue;
        }
        // Another program's CSV may be large: judge it by its head first.
        QByteArray head = file.peek(64);
        if (head.startsWith("\xEF\xBB\xBF"))
            head.remove(0, 3);
        const bool log = head.startsWith("DateTime, CO2(ppm), Temp(");
        SavedFile one = ReadSavedFile(log ? file.readAll() : file.peek(64), name, dateFormat);
        switch (one.kind) {
        case SavedFile::Kind::Readings:
            out.skippedLines += one.skippedLines;
            out.points.insert(out.points.end(), one.points.begin(), one.points.end());
            break;
        case SavedFile::Kind::Raw:
            ++out.rawFiles;
            break;
        case SavedFile::Kind::Broken:
            out.brokenFiles << name;
            break;
        }
    }
    return out;
}

}  // namespace co2
