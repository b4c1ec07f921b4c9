#include <gtest/gtest.h>

#include "settings/profile_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::utf16File;

namespace {

using Encoding = ProfileFile::Encoding;

QByteArray utf16BeBytes(const QString& text)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() >> 8));
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
    }
    return bytes;
}

QByteArray utf16LeBytes(const QString& text)
{
    return co2::test::utf16Bytes(text);
}

const QByteArray Utf16BeBom("\xFE\xFF", 2);
const QByteArray Utf8Bom("\xEF\xBB\xBF");
// "データ" in CP932, and "日本" in CP932
const QByteArray Cp932Data("\x83\x66\x81\x5B\x83\x5E");
const QByteArray Cp932Nihon("\x93\xFA\x96\x7B");

}  // namespace

// Files from other systems and editors: each is read in the encoding it
// has, and a write changes only the line it writes, in that encoding and
// with the file's own line ends.
TEST(ProfileEncodingTest, FilesInReadAndWrittenBackInTheirOwnForm)
{
    struct Case {
        const char* name;
        QByteArray before;
        LegacyCodePage legacy;
        Encoding encoding;
        const char* readKey;  // in [Option]
        std::optional<QString> readValue;
        const char* writeKey;  // in [Option]
        QString writeValue;
        QByteArray after;
    };
    const QString crlf = QStringLiteral("[Option]\r\nALM1=900\r\n");
    const QString crlfAfter = QStringLiteral("[Option]\r\nALM1=900\r\nALM2=\u00E9\r\n");
    const LegacyCodePage western = LegacyCodePage::Western;
    const LegacyCodePage japanese = LegacyCodePage::Japanese;
    const Case cases[] = {
        // encodings
        {"utf16le_with_mark", utf16File(crlf), western, Encoding::Utf16Le, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), utf16File(crlfAfter)},
        {"utf16be_with_mark", Utf16BeBom + utf16BeBytes(crlf), western, Encoding::Utf16Be, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), Utf16BeBom + utf16BeBytes(crlfAfter)},
        {"utf16le_without_mark", utf16LeBytes(crlf), western, Encoding::Utf16LeWithoutBom, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), utf16LeBytes(crlfAfter)},
        {"utf16be_without_mark", utf16BeBytes(crlf), western, Encoding::Utf16BeWithoutBom, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), utf16BeBytes(crlfAfter)},
        {"utf8_with_mark", Utf8Bom + crlf.toUtf8(), western, Encoding::Utf8WithBom, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), Utf8Bom + crlfAfter.toUtf8()},
        {"utf8_without_mark", "[Option]\r\nSaveFolder=/home/j\xC3\xBCrgen/\r\n", japanese, Encoding::Utf8, "SaveFolder",
         QStringLiteral("/home/j\u00FCrgen/"), "ALM2", QStringLiteral("\u65E5\u672C"),
         "[Option]\r\nSaveFolder=/home/j\xC3\xBCrgen/\r\nALM2=\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
        {"plain_ascii_is_utf8", crlf.toLatin1(), japanese, Encoding::Utf8, "ALM1", "900", "ALM2",
         QStringLiteral("\u00E9"), crlfAfter.toUtf8()},
        {"cp1252_western_user", "[Option]\r\nSaveFolder=C:\\Caf\xE9\r\n", western, Encoding::Cp1252, "SaveFolder",
         QStringLiteral("C:\\Caf\u00E9"), "ALM2", QStringLiteral("\u00E9t\u00E9"),
         "[Option]\r\nSaveFolder=C:\\Caf\xE9\r\nALM2=\xE9t\xE9\r\n"},
        {"cp932_japanese_user", "[Option]\r\nSaveFolder=C:\\" + Cp932Data + "\r\n", japanese, Encoding::Cp932,
         "SaveFolder", QStringLiteral("C:\\\u30C7\u30FC\u30BF"), "ALM2", QStringLiteral("\u65E5\u672C"),
         "[Option]\r\nSaveFolder=C:\\" + Cp932Data + "\r\nALM2=" + Cp932Nihon + "\r\n"},
        // the written key itself, in the legacy code page
        {"cp932_rewritten_in_place", "[Option]\r\nSaveFolder=C:\\" + Cp932Data + "\r\n", japanese, Encoding::Cp932,
         "SaveFolder", QStringLiteral("C:\\\u30C7\u30FC\u30BF"), "SaveFolder", QStringLiteral("C:\\\u65E5\u672C"),
         "[Option]\r\nSaveFolder=C:\\" + Cp932Nihon + "\r\n"},

        // line ends: CR, LF and CR LF; lines added take those of the first line
        {"cr_only", "[Option]\rALM1=900\rDispTemp=0\r", western, Encoding::Utf8, "DispTemp", "0", "ALM2", "5",
         "[Option]\rALM1=900\rDispTemp=0\rALM2=5\r"},
        {"lf_only", "[Option]\nALM1=900\n", western, Encoding::Utf8, "ALM1", "900", "ALM2", "5",
         "[Option]\nALM1=900\nALM2=5\n"},
        {"crlf", "[Option]\r\nALM1=900\r\n", western, Encoding::Utf8, "ALM1", "900", "ALM2", "5",
         "[Option]\r\nALM1=900\r\nALM2=5\r\n"},
        {"cr_only_utf16be", utf16BeBytes("[Option]\rALM1=900\r"), western, Encoding::Utf16BeWithoutBom, "ALM1", "900",
         "ALM2", "5", utf16BeBytes("[Option]\rALM1=900\rALM2=5\r")},
        {"lf_file_without_last_line_end", "[Option]\nALM1=900", western, Encoding::Utf8, "ALM1", "900", "ALM2", "5",
         "[Option]\nALM1=900\nALM2=5\n"},
        {"new_section_in_a_cr_file", "[A]\rx=1\r", western, Encoding::Utf8, "x", std::nullopt, "ALM1", "5",
         "[A]\rx=1\r[Option]\rALM1=5\r"},

        // quotes: one matching pair goes on read; the file keeps them
        {"double_quotes", "[Option]\r\nTCPhost=\"x y\"\r\n", western, Encoding::Utf8, "TCPhost", "x y", "ALM1", "5",
         "[Option]\r\nTCPhost=\"x y\"\r\nALM1=5\r\n"},
        {"single_quotes", "[Option]\r\nTCPhost='x y'\r\n", western, Encoding::Utf8, "TCPhost", "x y", "ALM1", "5",
         "[Option]\r\nTCPhost='x y'\r\nALM1=5\r\n"},
        {"blanks_inside_quotes_kept", "[Option]\r\nTCPhost = \" spaced \" \r\n", western, Encoding::Utf8, "TCPhost",
         " spaced ", "ALM1", "5", "[Option]\r\nTCPhost = \" spaced \" \r\nALM1=5\r\n"},
        {"empty_quotes", "[Option]\r\nTCPhost=\"\"\r\n", western, Encoding::Utf8, "TCPhost", "", "ALM1", "5",
         "[Option]\r\nTCPhost=\"\"\r\nALM1=5\r\n"},
        {"mismatched_quotes_stay", "[Option]\r\nTCPhost=\"abc'\r\n", western, Encoding::Utf8, "TCPhost", "\"abc'",
         "ALM1", "5", "[Option]\r\nTCPhost=\"abc'\r\nALM1=5\r\n"},
        {"lone_quote_stays", "[Option]\r\nTCPhost=\"\r\n", western, Encoding::Utf8, "TCPhost", "\"", "ALM1", "5",
         "[Option]\r\nTCPhost=\"\r\nALM1=5\r\n"},
        {"quoted_number", "[Option]\r\nALM1=\"900\"\r\n", western, Encoding::Utf8, "ALM1", "900", "ALM1", "950",
         "[Option]\r\nALM1=950\r\n"},

        // a key line without "=": missing on read, replaced in place on write
        {"key_without_equals_sign", "[Option]\r\nALM1\r\nALM2=5\r\n", western, Encoding::Utf8, "ALM1", std::nullopt,
         "ALM1", "900", "[Option]\r\nALM1=900\r\nALM2=5\r\n"},
        {"key_without_equals_sign_with_blanks", "[Option]\r\n  alm1  \r\n", western, Encoding::Utf8, "ALM1",
         std::nullopt, "ALM1", "900", "[Option]\r\nalm1=900\r\n"},

        // what already agreed with the platform's functions
        {"names_without_regard_to_case_and_blanks", "[ option ]\r\n  alm1  =  900  \r\n", western, Encoding::Utf8,
         "ALM1", "900", "ALM1", "5", "[ option ]\r\nalm1=5\r\n"},
        {"duplicates_first_wins", "[Option]\r\nALM1=1\r\nALM1=2\r\n", western, Encoding::Utf8, "ALM1", "1", "ALM1", "3",
         "[Option]\r\nALM1=3\r\nALM1=2\r\n"},
        {"semicolon_line_is_no_comment", "[Option]\r\n;ALM1=1\r\n", western, Encoding::Utf8, ";ALM1", "1", "ALM1", "3",
         "[Option]\r\n;ALM1=1\r\nALM1=3\r\n"},
        {"empty_value", "[Option]\r\nALM1=\r\n", western, Encoding::Utf8, "ALM1", "", "ALM2", "5",
         "[Option]\r\nALM1=\r\nALM2=5\r\n"},
        {"key_added_at_the_end_of_its_section", "[Option]\r\nALM1=1\r\n[InputPort]\r\nUSBnum=2\r\n", western,
         Encoding::Utf8, "ALM1", "1", "ALM2", "5", "[Option]\r\nALM1=1\r\nALM2=5\r\n[InputPort]\r\nUSBnum=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = ProfileFile::fromBytes(c.before, c.legacy);
        EXPECT_EQ(file.encoding(), c.encoding);
        EXPECT_TRUE(file.decoded());
        EXPECT_EQ(file.value("Option", QString::fromUtf8(c.readKey)), c.readValue);
        EXPECT_EQ(file.toBytes(), c.before);  // untouched: byte for byte

        ASSERT_TRUE(file.setValue("Option", QString::fromUtf8(c.writeKey), c.writeValue));
        EXPECT_EQ(file.toBytes(), c.after);
        // and what was written reads back
        EXPECT_EQ(ProfileFile::fromBytes(file.toBytes(), c.legacy).value("Option", QString::fromUtf8(c.writeKey)),
                  c.writeValue);
    }
}

// A text with no place in the file's code page keeps the old line, rather
// than a line of question marks or of another encoding.
TEST(ProfileEncodingTest, TextWithoutPlaceInTheCodePageIsRefused)
{
    const QByteArray before = "[Option]\r\nSaveFolder=C:\\Caf\xE9\r\n";
    ProfileFile file = ProfileFile::fromBytes(before, LegacyCodePage::Western);
    ASSERT_EQ(file.encoding(), Encoding::Cp1252);
    EXPECT_FALSE(file.setValue("Option", "SaveFolder", QStringLiteral("C:\\\u65E5\u672C")));
    EXPECT_FALSE(file.setValue("Option", "ALM1", QStringLiteral("\u65E5")));
    EXPECT_FALSE(file.setValue("Japan", "x", QStringLiteral("\u65E5")));
    EXPECT_EQ(file.toBytes(), before);
}

// Bytes that make no text in the encoding found are read as far as they go
// but never written into: what this program would add could not be read
// together with them.
TEST(ProfileEncodingTest, UndecodableFilesAreOnlyRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        LegacyCodePage legacy;
    };
    const Case cases[] = {
        // an odd size is no UTF-16, and its NUL bytes no 8-bit text
        {"utf16le_without_mark_cut_in_a_unit", utf16LeBytes("[Option]\r\nALM1=900\r\n") + "\x41",
         LegacyCodePage::Western},
        {"cp932_broken_sequence", "[Option]\r\nSaveFolder=C:\\\x83\r\n", LegacyCodePage::Japanese},
        {"utf8_mark_with_broken_bytes", Utf8Bom + "[Option]\r\nSaveFolder=C:\\Caf\xE9\r\n", LegacyCodePage::Western},
        {"nul_in_an_8_bit_file",
         QByteArray("[Option]\r\nALM1=9\0"
                    "00\r\n",
                    19),
         LegacyCodePage::Western},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileFile file = ProfileFile::fromBytes(c.bytes, c.legacy);
        EXPECT_FALSE(file.decoded());
        EXPECT_EQ(file.toBytes(), c.bytes);
    }
}
