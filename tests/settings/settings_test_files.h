/*
 * Carries text to disk and back as UTF-16LE for the settings tests: utf16File makes the bytes for
 * writeBytes, and utf16Text decodes what readBytes returns.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

#include "support/scoped_env.h"

namespace co2::test {

inline QByteArray utf16Bytes(const QString& text)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        // Low byte first: U+20AC goes out as AC 20.
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    return bytes;
}

// A file as this program writes it: BOM FF FE, then UTF-16LE.
inline QByteArray utf16File(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) + utf16Bytes(text);
}

// The text of a UTF-16LE file, after its BOM.
inline QString utf16Text(const QByteArray& file)
{
    QString text;
    // Starts after the two BOM bytes; a lone last byte is left out, as a unit needs two.
    for (qsizetype i = 2; i + 1 < file.size(); i += 2)
        text += QChar(
            static_cast<char16_t>(static_cast<std::uint8_t>(file[i]) | static_cast<std::uint8_t>(file[i + 1]) << 8));
    return text;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // The marker keeps a failed open distinct from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace co2::test
