#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace co2 {

// An INI ("profile") file with the Windows private-profile rules: section and
// key names match without regard to case, a written key replaces its line in
// place or goes at the end of its section, a missing section goes at the end
// of the file, and a value reads back cut to 2047 characters.
//
// The whole file is kept in memory. Lines that were not written keep the
// bytes they were read with, so a file in an unexpected encoding or with
// broken bytes loses nothing but the lines that are rewritten.
class ProfileFile {
public:
    enum class Encoding { Utf16Le, Utf8WithBom, Utf8 };

    // A value is read into a buffer of 2048 UTF-16 units, terminator included.
    static constexpr int MaxValueLength = 2047;
    // Larger files are refused: a settings file is a few kilobytes, and a
    // wrongly chosen file must neither exhaust memory nor stall the program
    // (a megabyte of short lines takes about half a second to take apart).
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // An empty file as this program creates it: UTF-16LE with its BOM.
    ProfileFile() = default;

    static ProfileFile fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    // Reads the file at path; nullopt when it is missing, not a regular file,
    // unreadable or too large.
    static std::optional<ProfileFile> read(const QString& path);
    // As read(), but a file that does not exist yet gives an empty one, as
    // the first write of a key creates it.
    static std::optional<ProfileFile> readOrNew(const QString& path);
    // Replaces the file at path atomically (temporary file in the same folder,
    // flushed to disk, renamed over the old one): a failure leaves the old
    // file as it was. False on failure.
    bool write(const QString& path) const;

    Encoding encoding() const { return m_encoding; }

    // The value of a key, trimmed and cut to MaxValueLength; nullopt when
    // the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue) const;

    // False, and nothing changes, when the names or the value cannot be
    // stored on one line: a key holding "=" or starting with "[", a section
    // holding "]", an empty name, or a line break anywhere.
    bool setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        enum class Kind { Other, Section, Key };
        Line(QString text, QByteArray raw);
        QString text;    // without its line end
        QByteArray raw;  // as read, line end included; empty once rewritten
        Kind kind = Kind::Other;
        QString name;    // of the section or key; kept so that scans stay cheap
    };

    struct Range {
        qsizetype header = -1;  // index of the "[section]" line
        qsizetype end = 0;      // one past the section's last line
    };

    std::optional<Range> findSection(const QString& section) const;
    std::optional<qsizetype> findKey(const Range& range, const QString& key) const;
    QByteArray encode(const QString& text) const;
    QByteArray lineEnd() const { return encode(QStringLiteral("\r\n")); }

    Encoding m_encoding = Encoding::Utf16Le;
    QList<Line> m_lines;
};

// Integer and flag texts as profile readers take them: optional blanks and
// sign, decimal digits within 32 bits; or, for a text of more than two
// characters starting with "0x" in either case, up to 8 hexadecimal digits
// taken as the 32-bit pattern (so 0xFFFFFFFF is -1). nullopt otherwise.
std::optional<std::int32_t> ProfileInteger(const QString& text);

}  // namespace co2
