#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace co2 {

// The encodings a profile file may come in. Windows writes a new file in
// UTF-16LE when it starts with FF FE and otherwise in the system's 8-bit
// code page; people also save these files from editors in other encodings.
enum class ProfileEncoding {
    Utf16Le,  // FF FE
    Utf16Be,  // FE FF
    Utf16LeWithoutBom,
    Utf16BeWithoutBom,
    Utf8WithBom,  // EF BB BF
    Utf8,         // no mark, and every byte valid UTF-8 (plain ASCII too)
    Cp1252,       // no mark, not UTF-8: the Western code page
    Cp932,        // no mark, not UTF-8: the Japanese code page
};

// The 8-bit code page of a file without a mark that is not UTF-8: the one
// Windows would have written it in for the user's language.
enum class LegacyCodePage { Western, Japanese };

// One line of a file: its bytes with its line end, and its text without it.
struct ProfileLinePiece {
    QByteArray raw;
    QString text;
    bool terminated = false;  // raw ends with a line end
};

// A whole file taken apart into lines in the encoding found.
struct DecodedProfile {
    ProfileEncoding encoding = ProfileEncoding::Utf16Le;
    // Every byte was understood in that encoding. A file that was not holds
    // bytes this program cannot write back faithfully around its own lines.
    bool decoded = true;
    // What ends its first line (CR LF, LF or CR); CR LF when it has none.
    QString lineEnd = QStringLiteral("\r\n");
    QList<ProfileLinePiece> lines;
};

// Finds the encoding (a mark first, then UTF-16 by the shape of its first
// character, then UTF-8, then the legacy code page) and splits the text at
// CR LF, LF and CR.
DecodedProfile DecodeProfile(QByteArrayView bytes, LegacyCodePage legacy);

// The byte-order mark a file in this encoding starts with; empty for none.
QByteArray ProfileBom(ProfileEncoding encoding);

// The text in the encoding; nullopt when a character has no place in it
// (a Japanese character in CP1252).
std::optional<QByteArray> EncodeProfileText(const QString& text, ProfileEncoding encoding);

}  // namespace co2
