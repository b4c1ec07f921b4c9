#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "settings/profile_encoding.h"

namespace co2 {

// An INI ("profile") file with the Windows private-profile rules: section and
// key names match without regard to case, a written key replaces its line in
// place or goes at the end of its section, a missing section goes at the end
// of the file, a value loses one matching pair of quotes around it and reads
// back cut to 2047 characters, and a key line without "=" reads as missing.
//
// The whole file is kept in memory. Lines that were not written keep the
// bytes they were read with, and written lines take the file's encoding and
// the line end of its first line, so a file moved from another system comes
// back as it was but for the lines that are rewritten.
class ProfileFile {
public:
    using Encoding = ProfileEncoding;

    // A value is read into a buffer of 2048 UTF-16 units, terminator included.
    static constexpr int MaxValueLength = 2047;
    // Larger files are refused: a settings file is a few kilobytes, and a
    // wrongly chosen file must neither exhaust memory nor stall the program
    // (a megabyte of short lines takes about half a second to take apart).
    // The writer keeps to the same limit, so that every file this program
    // writes is one it reads back.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // An empty file as this program creates it: UTF-16LE with its BOM.
    ProfileFile() = default;

    static ProfileFile fromBytes(const QByteArray& bytes, LegacyCodePage legacy = LegacyCodePage::Western);
    QByteArray toBytes() const;

    // Reads the file at path; nullopt when it is missing, not a regular file,
    // unreadable or too large. Never waits on a named pipe.
    static std::optional<ProfileFile> read(const QString& path, LegacyCodePage legacy = LegacyCodePage::Western);
    // As read(), but a file that does not exist yet gives an empty one, as
    // the first write of a key creates it.
    static std::optional<ProfileFile> readOrNew(const QString& path, LegacyCodePage legacy = LegacyCodePage::Western);
    // Replaces the file at path atomically (temporary file in the same folder,
    // flushed to disk, renamed over the old one): a failure leaves the old
    // file as it was. False on failure, and without touching the file when it
    // could not be decoded or would grow past MaxFileSize. `error`, when
    // given, says why.
    bool write(const QString& path, QString* error = nullptr) const;

    Encoding encoding() const { return m_encoding; }
    // False when some bytes were not understood in the file's encoding (a NUL,
    // a broken sequence): such a file is read as far as it goes but never
    // written, as the lines added would not be in the encoding of the rest.
    bool decoded() const { return m_decoded; }

    // The value of a key, trimmed, without a matching pair of quotes around
    // it, and cut to MaxValueLength; nullopt when the section or the key is
    // missing, or the key stands without "=".
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue) const;

    // False, and nothing changes, when the names or the value cannot be
    // stored on one line (a key holding "=" or starting with "[", a section
    // holding "]", an empty name, a line break anywhere) or in the file's
    // encoding (a Japanese character in a CP1252 file).
    bool setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        // A bare key is a key name alone on its line, without "=".
        enum class Kind { Other, Section, Key, BareKey };
        Line(QString text, QByteArray raw, bool terminated);
        QString text;    // without its line end
        QByteArray raw;  // in the file's encoding, line end included when terminated
        bool terminated;
        Kind kind = Kind::Other;
        QString name;  // of the section or key; kept so that scans stay cheap
    };

    struct Range {
        qsizetype header = -1;  // index of the "[section]" line
        qsizetype end = 0;      // one past the section's last line
    };

    std::optional<Range> findSection(const QString& section) const;
    std::optional<qsizetype> findKey(const Range& range, const QString& key) const;
    // The line as written, with the file's line end; nullopt when the
    // encoding has no place for one of its characters.
    std::optional<Line> newLine(const QString& text) const;

    Encoding m_encoding = Encoding::Utf16Le;
    bool m_decoded = true;
    QString m_lineEnd = QStringLiteral("\r\n");
    QList<Line> m_lines;
};

// Integer and flag texts as profile readers take them: optional blanks and
// sign, decimal digits within 32 bits; or, for a text of more than two
// characters starting with "0x" in either case, up to 8 hexadecimal digits
// taken as the 32-bit pattern (so 0xFFFFFFFF is -1). nullopt otherwise.
std::optional<std::int32_t> ProfileInteger(const QString& text);

}  // namespace co2
