#include "history/saved_file_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/date_pattern.h"

namespace co2 {

namespace {

constexpr std::int16_t LargestCo2 = 32767;

// The runs of digits in a time stamp; a stamp with more than six is no
// stamp of ours.
struct Numbers {
    std::array<int, 6> value{};
    std::array<int, 6> width{};
    int count = 0;
    bool ok = true;
};

Numbers numbersOf(const char* begin, const char* end)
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

QDate dateOf(const Numbers& n, int dateCount, const QByteArray& order)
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
std::optional<QDateTime> endOfName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2})-(\\d{2}))?(?: \\(\\d+\\))?\\.csv$"),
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

std::optional<std::int16_t> co2Of(const char* begin, const char* end, std::uint8_t& flags)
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
std::optional<std::int16_t> tenthsOf(const char* begin, const char* end, std::uint8_t& flags)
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
    if (v > (negative ? 32768 : 32767))
        return std::nullopt;  // more than a point holds
    if (negative && v == 0)
        flags |= HistoryPoint::NegativeZero;
    return static_cast<std::int16_t>(negative ? -v : v);
}

// Under a header with the humidity column, a line of four fields gives its
// last as the humidity and is read on without it; a line of three (written
// while no humidity was known) has none. The fourth field from the end is a
// stamp only if it is one whole: unquoted and without a comma, or quoted at
// both ends, so a quoted stamp holding ", " is never cut. False when the
// humidity field is there but no humidity of 0.0 to 100.0.
bool humidityField(QByteArrayView& text, std::int16_t& humidity)
{
    const QByteArrayView separator(", ");
    const qsizetype last = text.lastIndexOf(separator);
    const qsizetype before = last > 0 ? text.first(last).lastIndexOf(separator) : -1;
    const qsizetype stampEnd = before > 0 ? text.first(before).lastIndexOf(separator) : -1;
    if (stampEnd <= 0)
        return true;
    const QByteArrayView stamp = text.first(stampEnd);
    const bool whole = stamp.startsWith('"') ? stamp.size() >= 2 && stamp.endsWith('"') : !stamp.contains(',');
    if (!whole)
        return true;
    std::uint8_t ignored = 0;
    const char* field = text.data() + last + 2;
    const auto tenths = tenthsOf(field, text.data() + text.size(), ignored);
    if (!tenths || *tenths < 0 || *tenths > 1000 || (ignored & HistoryPoint::NegativeZero))
        return false;
    humidity = *tenths;
    text = text.first(last);
    return true;
}

struct Stamp {
    QDate date;  // invalid: the stamp holds no date
    int h = 0, m = 0, s = 0;
};

// Reads a stamp with the pattern it was written with.
std::optional<Stamp> stampByPattern(QByteArrayView text, const DatePattern& pattern)
{
    const std::optional<DatePattern::Fields> f = pattern.parse(text);
    if (!f || f->hour < 0 || f->minute < 0 || f->second < 0)
        return std::nullopt;
    Stamp stamp{{}, f->hour, f->minute, f->second};
    if (f->year >= 0 || f->month >= 0 || f->day >= 0) {
        // A date without its year (or month, or day) cannot be placed.
        if (f->year < 0 || f->month < 0 || f->day < 0)
            return std::nullopt;
        stamp.date = QDate(f->year, f->month, f->day);
        if (!stamp.date.isValid())
            return std::nullopt;
    }
    return stamp;
}

// A stamp written under another date format: only its numbers count.
std::optional<Stamp> stampByNumbers(const char* begin, const char* end, const QByteArray& order)
{
    const Numbers n = numbersOf(begin, end);
    if (!n.ok || n.count < 3)
        return std::nullopt;
    const int dateCount = n.count - 3;
    Stamp stamp{{}, n.value[dateCount], n.value[dateCount + 1], n.value[dateCount + 2]};
    if (dateCount > 0) {
        stamp.date = dateOf(n, dateCount, order);
        if (!stamp.date.isValid())
            return std::nullopt;
    }
    return stamp;
}

// A reading whose stamp holds no date, placed by the file's name at the end.
struct Undated {
    std::int32_t secondOfDay = 0;
    std::int16_t co2 = 0;
    std::int16_t tenths = 0;
    std::uint8_t flags = 0;
    std::int16_t humidity = HistoryPoint::NoHumidity;
};

// Lines longer than this are no lines of a log; they are skipped without
// being held.
constexpr qsizetype LongestLine = 4096;

}  // namespace

struct SavedFileParser::State {
    QString fileName;
    DatePattern pattern;
    QByteArray order;
    bool headerSeen = false;
    bool startChecked = false;
    bool refused = false;     // no log of readings: read no further
    bool discarding = false;  // inside an overlong line
    std::uint8_t unitFlag = 0;
    bool humidityColumn = false;  // the header ends in ", RH(%)"
    QByteArray pending;           // the start of a line the last piece cut
    LocalTimes times;
    SavedFile out;
    qint64 taken = 0;  // readings handed over before the end
    std::vector<Undated> undated;

    void line(QByteArrayView text);
    void header(QByteArrayView text);
    void reading(QByteArrayView text);
};

void SavedFileParser::State::header(QByteArrayView text)
{
    headerSeen = true;
    humidityColumn = text.endsWith(QByteArrayView(", RH(%)"));
    if (humidityColumn)
        text.chop(7);
    if (text == "DateTime, CO2(ppm), Temp(C)") {
        unitFlag = 0;
    } else if (text == "DateTime, CO2(ppm), Temp(F)") {
        unitFlag = HistoryPoint::Fahrenheit;
    } else {
        if (text == "D0,D1,D2,D3,D4,D5,D6,D7, Time")
            out.kind = SavedFile::Kind::Raw;
        refused = true;
    }
}

void SavedFileParser::State::reading(QByteArrayView text)
{
    // "<stamp>, <CO2>, <temperature>": the last two fields never hold ", ",
    // so the stamp is what stands before them, whatever its date format.
    std::int16_t humidity = HistoryPoint::NoHumidity;
    if (humidityColumn && !humidityField(text, humidity)) {
        ++out.skippedLines;
        return;
    }
    const qsizetype second = text.lastIndexOf(QByteArrayView(", "));
    const qsizetype first = second > 0 ? text.first(second).lastIndexOf(QByteArrayView(", ")) : -1;
    if (first < 0) {
        ++out.skippedLines;
        return;
    }
    const char* begin = text.data();
    std::uint8_t flags = unitFlag;
    const auto co2 = co2Of(begin + first + 2, begin + second, flags);
    const auto tenths = tenthsOf(begin + second + 2, begin + text.size(), flags);
    QByteArrayView stampText = text.first(first);
    QByteArray unquoted;
    if (stampText.size() >= 2 && stampText.front() == '"' && stampText.back() == '"') {
        unquoted = stampText.sliced(1, stampText.size() - 2).toByteArray();
        unquoted.replace("\"\"", "\"");
        stampText = unquoted;
    }
    std::optional<Stamp> stamp = stampByPattern(stampText, pattern);
    if (!stamp)
        stamp = stampByNumbers(stampText.data(), stampText.data() + stampText.size(), order);
    if (!co2 || !tenths || !stamp) {
        ++out.skippedLines;
        return;
    }
    if (!stamp->date.isValid()) {
        if (stamp->h > 23 || stamp->m > 59 || stamp->s > 59) {
            ++out.skippedLines;
            return;
        }
        undated.push_back({stamp->h * 3600 + stamp->m * 60 + stamp->s, *co2, *tenths, flags, humidity});
        return;
    }
    const std::optional<qint64> when = times.msecs(stamp->date, stamp->h, stamp->m, stamp->s);
    if (!when) {
        ++out.skippedLines;
        return;
    }
    out.points.push_back({*when, *co2, *tenths, flags, humidity});
}

void SavedFileParser::State::line(QByteArrayView text)
{
    if (text.endsWith('\r'))
        text.chop(1);
    if (!headerSeen) {
        header(text);
        return;
    }
    if (text.trimmed().isEmpty())
        return;  // the empty line at a file's end
    reading(text);
}

SavedFileParser::SavedFileParser(const QString& fileName, const QString& dateFormat)
    : m_state(std::make_unique<State>())
{
    m_state->fileName = fileName;
    m_state->pattern = DatePattern::ForStamps(dateFormat);
    m_state->order = m_state->pattern.dateOrder();
}

SavedFileParser::~SavedFileParser() = default;

bool SavedFileParser::feed(QByteArrayView bytes)
{
    State& s = *m_state;
    if (!s.startChecked && !bytes.isEmpty()) {
        // A byte-order mark may stand before the header; wait for three bytes.
        s.pending.append(bytes);
        if (s.pending.size() < 3 && !s.pending.contains('\n'))
            return true;
        s.startChecked = true;
        if (s.pending.startsWith("\xEF\xBB\xBF"))
            s.pending.remove(0, 3);
        const QByteArray head = std::move(s.pending);
        s.pending.clear();
        return feed(head);
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && !s.refused) {
        const char* stop = std::find(p, end, '\n');
        if (stop == end) {
            if (!s.discarding)
                s.pending.append(p, end - p);
            if (s.pending.size() > LongestLine) {
                s.pending.clear();
                s.discarding = true;
            }
            break;
        }
        if (s.discarding) {
            s.discarding = false;
            if (!s.headerSeen)
                s.refused = true;  // a first line that long is no header
            else
                ++s.out.skippedLines;
        } else if (!s.pending.isEmpty()) {
            s.pending.append(p, stop - p);
            if (s.pending.size() > LongestLine && !s.headerSeen)
                s.refused = true;
            else if (s.pending.size() > LongestLine)
                ++s.out.skippedLines;
            else
                s.line(s.pending);
            s.pending.clear();
        } else if (stop - p > LongestLine) {
            if (!s.headerSeen)
                s.refused = true;
            else
                ++s.out.skippedLines;
        } else {
            s.line(QByteArrayView(p, stop - p));
        }
        p = stop + 1;
    }
    return !s.refused;
}

void SavedFileParser::takePoints(std::vector<HistoryPoint>& into)
{
    into.clear();
    std::swap(into, m_state->out.points);
    m_state->taken += static_cast<qint64>(into.size());
}

SavedFile SavedFileParser::finish()
{
    State& s = *m_state;
    if (!s.startChecked) {
        s.startChecked = true;
        QByteArray head = std::move(s.pending);
        s.pending.clear();
        if (head.startsWith("\xEF\xBB\xBF"))
            head.remove(0, 3);
        feed(head);
    }
    if (!s.refused && !s.pending.isEmpty()) {
        const QByteArray last = std::move(s.pending);  // a last line without line break
        s.pending.clear();
        s.line(last);
    } else if (!s.refused && s.discarding) {
        ++s.out.skippedLines;
    }
    SavedFile out = std::move(s.out);
    if (s.refused || !s.headerSeen) {
        out.points.clear();
        out.skippedLines = 0;
        return out;
    }
    if (!s.undated.empty()) {
        // Lines without a date take theirs from the name, counting back from
        // the file's end: a time later than the one after it lies a day earlier.
        const std::optional<QDateTime> nameEnd = endOfName(s.fileName);
        if (!nameEnd) {
            out.skippedLines += static_cast<int>(s.undated.size());
        } else {
            std::vector<HistoryPoint> placed;
            placed.reserve(s.undated.size());
            qint64 later = nameEnd->toMSecsSinceEpoch();
            for (auto it = s.undated.rbegin(); it != s.undated.rend(); ++it) {
                const int h = it->secondOfDay / 3600, mi = it->secondOfDay / 60 % 60, sec = it->secondOfDay % 60;
                const QDate day = QDateTime::fromMSecsSinceEpoch(later).date();
                std::optional<qint64> when = s.times.msecs(day, h, mi, sec);
                if (when && *when > later)
                    when = s.times.msecs(day.addDays(-1), h, mi, sec);
                if (!when) {
                    ++out.skippedLines;
                    continue;
                }
                later = *when;
                placed.push_back({*when, it->co2, it->tenths, it->flags, it->humidity});
            }
            out.points.insert(out.points.end(), placed.rbegin(), placed.rend());
        }
        s.undated = {};
    }
    if (!out.points.empty() || s.taken > 0)
        out.kind = SavedFile::Kind::Readings;
    return out;
}

SavedFile ReadSavedFile(const QByteArray& bytes, const QString& fileName, const QString& dateFormat)
{
    SavedFileParser parser(fileName, dateFormat);
    parser.feed(bytes);
    return parser.finish();
}

namespace {

// What is read from a file at a time, by each reading thread.
constexpr std::size_t ReadBlockBytes = 256 << 10;

bool stopped(const FolderLoadControl& control)
{
    return control.stop && control.stop->load(std::memory_order_relaxed);
}

}  // namespace

namespace {

struct FolderEntry {
    QString name;
    QByteArray path;  // made before the threads start: they share no QDir
    qint64 size = 0;
};

// What one file of the folder gave, its readings already parted by age.
struct FolderFileResult {
    enum class Kind { Readings, Raw, Broken, Stopped };
    static FolderFileResult of(Kind kind)
    {
        FolderFileResult result;
        result.kind = kind;
        return result;
    }
    Kind kind = Kind::Broken;
    std::vector<HistoryPoint> points;
    PeriodSummaryBuilder older;
    int skippedLines = 0;
    int futureReadings = 0;
    qint64 first = std::numeric_limits<qint64>::max();  // of the readings kept
    qint64 last = std::numeric_limits<qint64>::min();
};

// Adds up the bytes read by all the threads and reports them in order.
class FolderProgress {
public:
    FolderProgress(const FolderLoadControl& control, qint64 total) : m_control(control), m_total(total) {}
    void add(qint64 bytes)
    {
        if (!m_control.progress)
            return;
        const std::lock_guard lock(m_mutex);
        m_done += bytes;
        if (m_done != m_reported) {
            m_reported = m_done;
            m_control.progress(m_done, m_total);
        }
    }
    void start()
    {
        if (m_control.progress)
            m_control.progress(0, m_total);
        m_reported = 0;
    }

private:
    const FolderLoadControl& m_control;
    const qint64 m_total;
    std::mutex m_mutex;
    qint64 m_done = 0;
    qint64 m_reported = -1;
};

FolderFileResult readFolderFile(const FolderEntry& entry, const QString& dateFormat, qint64 notAfter,
                                qint64 summarizeBefore, const FolderLoadControl& control, FolderProgress& progress,
                                std::vector<char>& block, std::vector<HistoryPoint>& scratch)
{
    FolderFileResult result;
    // Non-blocking, so that opening a FIFO with no writer returns at
    // once; the file must then prove to be a regular one.
    const int fd = ::open(entry.path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    auto keep = [&](const std::vector<HistoryPoint>& points) {
        for (const HistoryPoint& p : points) {
            if (p.msecs > notAfter) {
                ++result.futureReadings;
                continue;
            }
            result.first = std::min(result.first, p.msecs);
            result.last = std::max(result.last, p.msecs);
            if (p.msecs < summarizeBefore)
                result.older.add(p);
            else
                result.points.push_back(p);
        }
    };
    SavedFileParser parser(entry.name, dateFormat);
    bool failed = false;
    qint64 fileDone = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        fileDone += n;
        progress.add(n);
        const bool more = parser.feed(QByteArrayView(block.data(), n));
        parser.takePoints(scratch);
        keep(scratch);
        if (!more)
            break;
        if (stopped(control)) {
            ::close(fd);
            result.kind = FolderFileResult::Kind::Stopped;
            return result;
        }
    }
    ::close(fd);
    // A file that is not read to its end still counts with its size.
    progress.add(std::max<qint64>(0, entry.size - fileDone));
    if (failed)
        return {};
    SavedFile one = parser.finish();
    switch (one.kind) {
    case SavedFile::Kind::Readings:
        result.kind = FolderFileResult::Kind::Readings;
        result.skippedLines = one.skippedLines;
        keep(std::move(one.points));
        return result;
    case SavedFile::Kind::Raw:
        return FolderFileResult::of(FolderFileResult::Kind::Raw);
    case SavedFile::Kind::Broken:
        break;
    }
    return {};
}

}  // namespace

SavedFolder ReadSavedFolder(const QString& folder, const QString& dateFormat, qint64 notAfter,
                            const FolderLoadControl& control, qint64 summarizeBefore)
{
    SavedFolder out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    // System: links whose target is gone, FIFOs and the like are listed too,
    // so that they can be named; only folders are left out in silence.
    const QStringList names = dir.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")},
                                            QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<FolderEntry> entries;
    qint64 total = 0;
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        if (info.isDir())
            continue;
        const qint64 size = info.isFile() ? info.size() : 0;
        entries.push_back({name, QFile::encodeName(dir.filePath(name)), size});
        total += size;
    }
    FolderProgress progress(control, total);
    progress.start();

    // Files are read by several threads, each taking the next file; their
    // results are taken in the folder's order, so that the names of files
    // not read come in order and each result is let go once taken in.
    std::vector<std::optional<FolderFileResult>> results(entries.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t next = 0;
    auto work = [&] {
        // Kept for every file this thread reads: memory the thread's own
        // allocator would keep anyway, after the load too.
        std::vector<char> block(ReadBlockBytes);
        std::vector<HistoryPoint> scratch;
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex);
                if (next == entries.size())
                    return;
                i = next++;
            }
            FolderFileResult one = stopped(control) ? FolderFileResult::of(FolderFileResult::Kind::Stopped)
                                                    : readFolderFile(entries[i], dateFormat, notAfter, summarizeBefore,
                                                                     control, progress, block, scratch);
            const std::lock_guard lock(mutex);
            results[i] = std::move(one);
            ready.notify_all();
        }
    };
    const int helpers = std::clamp(control.threads, 1, 16) - 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers && t + 1 < static_cast<int>(entries.size()); ++t)
        threads.emplace_back(work);
    // This thread takes the results in; with no helpers it reads them too.
    PeriodSummaryBuilder older;
    if (threads.empty())
        work();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FolderFileResult one;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return results[i].has_value(); });
            one = std::move(*results[i]);
            results[i].reset();
        }
        switch (one.kind) {
        case FolderFileResult::Kind::Readings:
            out.skippedLines += one.skippedLines;
            out.futureReadings += one.futureReadings;
            out.points.insert(out.points.end(), one.points.begin(), one.points.end());
            older.absorb(std::move(one.older));
            if (one.first <= one.last)
                out.spans.push_back({entries[i].name, one.first, one.last});
            break;
        case FolderFileResult::Kind::Raw:
            ++out.rawFiles;
            break;
        case FolderFileResult::Kind::Broken:
            out.brokenFiles << entries[i].name;
            break;
        case FolderFileResult::Kind::Stopped:
            out.stopped = true;
            break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (out.stopped) {
        out.points = {};
        return out;
    }
    out.older = older.finish();
    // Sorted here, on the loading thread: the store then only merges. In
    // place, with no buffer beside a large load; the order of readings
    // within one second carries nothing.
    std::sort(out.points.begin(), out.points.end(),
              [](const HistoryPoint& a, const HistoryPoint& b) { return a.msecs < b.msecs; });
    return out;
}

std::vector<HistoryPoint> ReadSavedSpan(const QString& folder, const QStringList& names, const QString& dateFormat,
                                        qint64 from, qint64 to, QStringList* unreadable)
{
    std::vector<HistoryPoint> out;
    const QDir dir(folder);
    FolderLoadControl none;
    FolderProgress progress(none, 0);
    std::vector<char> block(ReadBlockBytes);
    std::vector<HistoryPoint> scratch;
    for (const QString& name : names) {
        // Every reading of the file comes back whole: none is summarized.
        FolderFileResult one = readFolderFile({name, QFile::encodeName(dir.filePath(name)), 0}, dateFormat, to,
                                              std::numeric_limits<qint64>::min(), none, progress, block, scratch);
        if (one.kind != FolderFileResult::Kind::Readings && unreadable)
            *unreadable << name;
        for (const HistoryPoint& p : one.points)
            if (p.msecs >= from)
                out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const HistoryPoint& a, const HistoryPoint& b) { return a.msecs < b.msecs; });
    return out;
}

QStringList FilesReaching(std::span<const SavedFileSpan> spans, qint64 from, qint64 to)
{
    QStringList names;
    for (const SavedFileSpan& s : spans)
        if (s.first <= to && s.last >= from)
            names << s.name;
    return names;
}

}  // namespace co2
