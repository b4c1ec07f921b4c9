#include "settings/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace co2 {

namespace {

constexpr QByteArrayView Utf16LeBom("\xFF\xFE", 2);
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF", 3);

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

std::optional<KeyLine> keyLine(QStringView line)
{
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

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString decodeUtf16Le(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

// Where the line that starts at `start` ends, its line feed included.
qsizetype lineEndAfter(QByteArrayView body, qsizetype start, bool utf16)
{
    if (!utf16) {
        const qsizetype feed = body.indexOf('\n', start);
        return feed < 0 ? body.size() : feed + 1;
    }
    for (qsizetype i = start; i + 1 < body.size(); i += 2) {
        if (body[i] == '\n' && body[i + 1] == '\0')
            return i + 2;
    }
    return body.size();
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

}  // namespace

ProfileFile::Line::Line(QString lineText, QByteArray rawBytes)
    : text(std::move(lineText)), raw(std::move(rawBytes))
{
    if (const std::optional<QStringView> section = sectionName(text)) {
        kind = Kind::Section;
        name = section->toString();
    } else if (const std::optional<KeyLine> key = keyLine(text)) {
        kind = Kind::Key;
        name = key->key.toString();
    }
}

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes)
{
    ProfileFile file;
    QByteArrayView body(bytes);
    if (body.startsWith(Utf16LeBom)) {
        file.m_encoding = Encoding::Utf16Le;
        body = body.sliced(Utf16LeBom.size());
        // A file cut in the middle of a UTF-16 unit: the half unit is no
        // character, and keeping it would shift every unit written after it.
        if (body.size() % 2 != 0)
            body.chop(1);
    } else if (body.startsWith(Utf8Bom)) {
        file.m_encoding = Encoding::Utf8WithBom;
        body = body.sliced(Utf8Bom.size());
    } else {
        file.m_encoding = Encoding::Utf8;
    }

    const bool utf16 = file.m_encoding == Encoding::Utf16Le;
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = lineEndAfter(body, start, utf16);
        const QByteArrayView piece = body.sliced(start, end - start);
        QByteArrayView content = piece;
        if (content.endsWith(utf16 ? QByteArrayView("\n\0", 2) : QByteArrayView("\n")))
            content.chop(utf16 ? 2 : 1);
        QString text = utf16 ? decodeUtf16Le(content) : QString::fromUtf8(content);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        file.m_lines.append(Line(text, piece.toByteArray()));
        start = end;
    }
    return file;
}

QByteArray ProfileFile::encode(const QString& text) const
{
    if (m_encoding != Encoding::Utf16Le)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    return bytes;
}

QByteArray ProfileFile::toBytes() const
{
    QByteArray bytes;
    if (m_encoding == Encoding::Utf16Le)
        bytes = Utf16LeBom.toByteArray();
    else if (m_encoding == Encoding::Utf8WithBom)
        bytes = Utf8Bom.toByteArray();

    const QByteArray feed = encode(QStringLiteral("\n"));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.raw.isEmpty()) {
            bytes += encode(line.text) + lineEnd();
            continue;
        }
        bytes += line.raw;
        // The file's last line may lack its line end; lines added after it need one.
        if (i + 1 < m_lines.size() && !line.raw.endsWith(feed))
            bytes += lineEnd();
    }
    return bytes;
}

std::optional<ProfileFile> ProfileFile::read(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return std::nullopt;
    return fromBytes(bytes);
}

std::optional<ProfileFile> ProfileFile::readOrNew(const QString& path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return ProfileFile();
    return read(path);
}

bool ProfileFile::write(const QString& path) const
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile can take a short write at commit for
    // success (seen with a full file system) and rename a cut file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The temporary file is new; give it the permissions of the file it replaces.
    const QFileInfo existing(path);
    if (existing.isFile())
        file.setPermissions(existing.permissions());
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();  // flushes, syncs and renames
}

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

std::optional<qsizetype> ProfileFile::findKey(const Range& range, const QString& key) const
{
    const QString wanted = key.trimmed();
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (m_lines[i].kind == Line::Kind::Key && sameName(m_lines[i].name, wanted))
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
    if (!at)
        return std::nullopt;
    QString text = keyLine(m_lines[*at].text)->value.toString();
    if (text.size() > MaxValueLength) {
        text.truncate(MaxValueLength);
        // Never hand out half of a surrogate pair.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QString ProfileFile::value(const QString& section, const QString& key,
                           const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool ProfileFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString sectionText = section.trimmed();
    const QString keyText = key.trimmed();
    if (sectionText.isEmpty() || sectionText.contains(QLatin1Char(']'))
        || holdsLineBreak(sectionText) || keyText.isEmpty()
        || keyText.contains(QLatin1Char('=')) || keyText.startsWith(QLatin1Char('['))
        || holdsLineBreak(keyText) || holdsLineBreak(value))
        return false;

    const std::optional<Range> range = findSection(sectionText);
    if (!range) {
        m_lines.append(Line(QLatin1Char('[') + sectionText + QLatin1Char(']'), {}));
        m_lines.append(Line(keyText + QLatin1Char('=') + value, {}));
        return true;
    }
    if (const std::optional<qsizetype> at = findKey(*range, keyText)) {
        // The key keeps the spelling it has in the file.
        m_lines[*at] = Line(m_lines[*at].name + QLatin1Char('=') + value, {});
        return true;
    }
    // After the section's last line that is not blank, so that blank lines
    // separating it from the next section stay where they are.
    qsizetype insertAt = range->end;
    while (insertAt > range->header + 1 && QStringView(m_lines[insertAt - 1].text).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, Line(keyText + QLatin1Char('=') + value, {}));
    return true;
}

std::optional<std::int32_t> ProfileInteger(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'))) {
        std::uint64_t value = 0;
        for (const QChar ch : QStringView(t).sliced(2)) {
            const int digit = hexDigit(ch.unicode());
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    if (i == t.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        const char16_t ch = t[i].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch - u'0');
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
