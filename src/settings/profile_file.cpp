/*
 * Holds an INI file as a list of lines, where a line carries its text, its encoded bytes and a
 * kind settled when it is built. Reading runs from a checked open through a size limit and the
 * decoder into that list. Lookups find a section's range first, then a key inside it, and writing
 * joins the stored bytes again. A change encodes its new lines before it touches the list, so a
 * failed encoding leaves the list as it was. A separate parser for integer texts stands at the
 * end.
 */
#include "settings/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/atomic_file.h"

namespace co2 {

namespace {

// The result is a view into the given line and must not outlive it. Text after the first "]" is
// ignored, so "[ A ] x" gives "A"; "[]" gives an empty name, which still counts as a header.
std::optional<QStringView> sectionName(QStringView line)
{
    const QStringView text = line.trimmed();
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // A header without its closing bracket is no header: the keys after it
    // stay in the section before, and the line itself is kept as it is.
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return text.sliced(1, close - 1).trimmed();
}

struct KeyLine {
    QStringView key;
    QStringView value;
};

// The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". Both views point
// into the caller's text.
std::optional<KeyLine> keyLine(QStringView line)
{
    // Headers are ruled out first, as "[a=b]" would otherwise pass for a key named "[a".
    if (sectionName(line))
        return std::nullopt;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    const KeyLine parsed{line.first(equals).trimmed(), line.sliced(equals + 1).trimmed()};
    if (parsed.key.isEmpty())
        return std::nullopt;
    return parsed;
}

// One matching pair of single or double quotes goes, as the platform's
// reader drops it; a lone or mismatched quote stays.
QStringView withoutQuotes(QStringView value)
{
    // The size test comes first: a lone quote is its own front and back and would be sliced to a
    // negative length.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

int hexDigit(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// Opens without waiting (a named pipe at the path would block a plain open)
// and takes only a regular file, checked on the open descriptor so that
// nothing can be swapped in between.
bool openRegularFile(QFile& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    // Until QFile has taken the descriptor it must be closed here on failure; afterwards the QFile
    // closes it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

// Classifies from the member text, as the parameter has already been moved from. "a=" is a key and
// "a" a bare key, while a blank line or "=5" stays Other, which no lookup matches.
ProfileFile::Line::Line(QString lineText, QByteArray rawBytes, bool lineTerminated)
    : text(std::move(lineText)), raw(std::move(rawBytes)), terminated(lineTerminated)
{
    if (const std::optional<QStringView> section = sectionName(text)) {
        kind = Kind::Section;
        name = section->toString();
    } else if (const std::optional<KeyLine> key = keyLine(text)) {
        kind = Kind::Key;
        name = key->key.toString();
    } else if (const QStringView bare = QStringView(text).trimmed();
               !bare.isEmpty() && !bare.contains(QLatin1Char('='))) {
        kind = Kind::BareKey;
        name = bare.toString();
    }
}

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes, LegacyCodePage legacy)
{
    DecodedProfile decoded = DecodeProfile(bytes, legacy);
    ProfileFile file;
    file.m_encoding = decoded.encoding;
    file.m_decoded = decoded.decoded;
    file.m_lineEnd = decoded.lineEnd;
    file.m_lines.reserve(decoded.lines.size());
    for (ProfileLinePiece& piece : decoded.lines)
        file.m_lines.append(Line(std::move(piece.text), std::move(piece.raw), piece.terminated));
    return file;
}

// Going through the Line constructor classifies the new line too, so later lookups find it.
// Callers must have refused line breaks in the text beforehand.
std::optional<ProfileFile::Line> ProfileFile::newLine(const QString& text) const
{
    const std::optional<QByteArray> bytes = EncodeProfileText(text + m_lineEnd, m_encoding);
    if (!bytes)
        return std::nullopt;
    return Line(text, *bytes, true);
}

QByteArray ProfileFile::toBytes() const
{
    QByteArray bytes = ProfileBom(m_encoding);
    const QByteArray lineEnd = EncodeProfileText(m_lineEnd, m_encoding).value_or(QByteArray());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        bytes += m_lines[i].raw;
        // The file's last line may lack its line end; lines added after it need one.
        if (i + 1 < m_lines.size() && !m_lines[i].terminated)
            bytes += lineEnd;
    }
    return bytes;
}

std::optional<ProfileFile> ProfileFile::read(const QString& path, LegacyCodePage legacy)
{
    QFile file;
    if (!openRegularFile(file, path))
        return std::nullopt;
    // One byte beyond the limit is asked for, which tells a file of exactly the limit from a
    // larger one without reading the rest.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return std::nullopt;
    return fromBytes(bytes, legacy);
}

std::optional<ProfileFile> ProfileFile::readOrNew(const QString& path, LegacyCodePage legacy)
{
    // exists() follows links, so a link with a missing target needs its own test: it goes to
    // read() and fails there instead of passing for a new file.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return ProfileFile();
    return read(path, legacy);
}

bool ProfileFile::write(const QString& path, QString* error) const
{
    const QByteArray bytes = toBytes();
    if (!m_decoded || bytes.size() > MaxFileSize) {
        if (error)
            *error = !m_decoded ? QStringLiteral("the file is not plain text")
                                : QStringLiteral("the file is too large");
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

// The first section of that name wins, and later ones with the same name are not searched. For the
// lines "[A]", "x=1", "", "[B]" the range of A is header 0, end 3.
std::optional<ProfileFile::Range> ProfileFile::findSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Line::Kind::Section || !sameName(m_lines[i].name, wanted))
            continue;
        Range range{i, i + 1};
        while (range.end < m_lines.size() && m_lines[range.end].kind != Line::Kind::Section)
            ++range.end;
        return range;
    }
    return std::nullopt;
}

// Bare keys count as hits, so setValue() replaces such a line instead of adding a second one. The
// range must come from the list as it stands now.
std::optional<qsizetype> ProfileFile::findKey(const Range& range, const QString& key) const
{
    const QString wanted = key.trimmed();
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const Line::Kind kind = m_lines[i].kind;
        if ((kind == Line::Kind::Key || kind == Line::Kind::BareKey) && sameName(m_lines[i].name, wanted))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> ProfileFile::value(const QString& section, const QString& key) const
{
    const std::optional<Range> range = findSection(section);
    if (!range)
        return std::nullopt;
    const std::optional<qsizetype> at = findKey(*range, key);
    // A bare key has no value: it reads as missing, and the first line of a
    // name counts even so.
    if (!at || m_lines[*at].kind == Line::Kind::BareKey)
        return std::nullopt;
    // The parse cannot come back empty, as the kind is Key only where keyLine() succeeded on this
    // same text. Quotes go before the cut, so 2047 characters inside quotes come back whole.
    QString text = withoutQuotes(keyLine(m_lines[*at].text)->value).toString();
    if (text.size() > MaxValueLength) {
        text.truncate(MaxValueLength);
        // Never hand out half of a surrogate pair.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// "key=" yields an empty text, not the default.
QString ProfileFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool ProfileFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString sectionText = section.trimmed();
    const QString keyText = key.trimmed();
    // These texts would read back as something else: the key "[x" with the value "y]" would become
    // a header.
    if (sectionText.isEmpty() || sectionText.contains(QLatin1Char(']')) || holdsLineBreak(sectionText)
        || keyText.isEmpty() || keyText.contains(QLatin1Char('=')) || keyText.startsWith(QLatin1Char('['))
        || holdsLineBreak(keyText) || holdsLineBreak(value))
        return false;

    const std::optional<Range> range = findSection(sectionText);
    if (!range) {
        std::optional<Line> header = newLine(QLatin1Char('[') + sectionText + QLatin1Char(']'));
        std::optional<Line> line = newLine(keyText + QLatin1Char('=') + value);
        // Both lines must exist before either is appended, or a failure would leave a header
        // without its key.
        if (!header || !line)
            return false;
        m_lines.append(std::move(*header));
        m_lines.append(std::move(*line));
        return true;
    }
    if (const std::optional<qsizetype> at = findKey(*range, keyText)) {
        // The key keeps the spelling it has in the file.
        std::optional<Line> line = newLine(m_lines[*at].name + QLatin1Char('=') + value);
        if (!line)
            return false;
        m_lines[*at] = std::move(*line);
        return true;
    }
    std::optional<Line> line = newLine(keyText + QLatin1Char('=') + value);
    if (!line)
        return false;
    // After the section's last line that is not blank, so that blank lines
    // separating it from the next section stay where they are.
    qsizetype insertAt = range->end;
    // With "[A]", "x=1", "", "[B]" the position moves from 3 to 2, ahead of the blank line. The
    // bound keeps it below the header when the section holds only blank lines.
    while (insertAt > range->header + 1 && QStringView(m_lines[insertAt - 1].text).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, std::move(*line));
    return true;
}

std::optional<std::int32_t> ProfileInteger(const QString& text)
{
    const QString t = text.trimmed();
    // "0x" alone and "-0x1" take the decimal path and fail there at the "x".
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'))) {
        std::uint64_t value = 0;
        for (const QChar ch : QStringView(t).sliced(2)) {
            const int digit = hexDigit(ch.unicode());
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Checking after each digit keeps the 64-bit value from overflowing however long the
            // text is, and lets leading zeros pass.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    // Catches an empty text and a lone sign.
    if (i == t.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        const char16_t ch = t[i].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch - u'0');
        // The bound is 2147483648, one above the largest positive result, so that "-2147483648"
        // gets through; without the minus sign that number is refused after the loop.
        if (value > std::int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace co2
