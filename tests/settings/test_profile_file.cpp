/*
 * Exercises the profile (INI) file class mainly in memory: bytes go in through fromBytes, value
 * and setValue work on the result, and toBytes is compared with the exact bytes expected.
 * Comparing whole files also shows that the neighbouring lines of a written key stay as they were.
 * The tests near the end use a temporary folder for read, readOrNew and write, and the last one
 * checks the parsing of integers. Cases stand in tables, and SCOPED_TRACE puts the name of the
 * case into a failure message.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "settings/profile_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::readBytes;
using co2::test::utf16Bytes;
using co2::test::utf16File;
using co2::test::writeBytes;

namespace {

// The text is measured up to its first NUL, so a case with NUL bytes inside has to call fromBytes
// with a QByteArray of explicit size instead.
ProfileFile fromText(const char* utf8)
{
    return ProfileFile::fromBytes(QByteArray(utf8));
}

}  // namespace

TEST(ProfileFileTest, ReadsEachEncodingAndWritesBackInIt)
{
    // The key is in lower case with blanks around its value, for the name matching and trimming
    // below. The letters beyond ASCII make a wrong choice of encoding show up as a wrong folder
    // name.
    const QString text = QStringLiteral("[Option]\r\nalm1 = 900 \r\nSaveFolder=/home/j\u00FCrgen/\u65E5\u672C/\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        ProfileFile::Encoding encoding;
        // For the file without a mark this is the bare header, which proves that the write did not
        // put a mark in front.
        QByteArray prefix;  // what the rewritten file starts with
    };
    const Case cases[] = {
        {"utf16le_with_bom", utf16File(text), ProfileFile::Encoding::Utf16Le, QByteArray("\xFF\xFE", 2)},
        {"utf8_with_bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), ProfileFile::Encoding::Utf8WithBom,
         QByteArray("\xEF\xBB\xBF[Option]")},
        {"utf8_without_bom", text.toUtf8(), ProfileFile::Encoding::Utf8, QByteArray("[Option]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = ProfileFile::fromBytes(c.bytes);
        EXPECT_EQ(file.encoding(), c.encoding);
        // Names match without regard to case; values come back trimmed.
        EXPECT_EQ(file.value("OPTION", "ALM1"), QStringLiteral("900"));
        EXPECT_EQ(file.value("option", "savefolder"), QStringLiteral("/home/j\u00FCrgen/\u65E5\u672C/"));
        EXPECT_EQ(file.toBytes(), c.bytes);  // untouched: byte for byte

        // The new value has letters beyond ASCII, so that it comes back right only if the added
        // line was encoded like the rest of the file.
        ASSERT_TRUE(file.setValue("Option", "ALM2", QStringLiteral("\u00E9t\u00E9")));
        // Parsed afresh from the written bytes, so the encoding is detected again and not carried
        // over from the first object.
        const ProfileFile reread = ProfileFile::fromBytes(file.toBytes());
        EXPECT_TRUE(file.toBytes().startsWith(c.prefix));
        EXPECT_EQ(reread.encoding(), c.encoding);
        EXPECT_EQ(reread.value("Option", "ALM2"), QStringLiteral("\u00E9t\u00E9"));
    }
}

TEST(ProfileFileTest, WritesFollowThePrivateProfileRules)
{
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // In the first case section "a" finds [A] and key "KEY" finds "Key = 1". The line becomes
    // "Key=9": the spelling in the file stays, the blanks around the equals sign go. In the third
    // case the new key goes in after x=1 and before the blank line, so the gap in front of [B] is
    // kept.
    const Case cases[] = {
        {"replaced_in_place_keeping_the_key_spelling", "[A]\r\nKey = 1\r\nOther=2\r\n", "a", "KEY", "9",
         "[A]\r\nKey=9\r\nOther=2\r\n"},
        {"appended_at_the_end_of_its_section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "A", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"},
        {"blank_lines_before_the_next_section_stay", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\n"},
        {"missing_section_appended_at_the_end", "; note\r\n[A]\r\nx=1\r\n", "B", "y", "2",
         "; note\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"empty_file", "", "A", "x", "1", "[A]\r\nx=1\r\n"},
        {"last_line_without_line_end", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"other_line_ends_kept", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        {"first_of_two_equal_sections", "[A]\r\nx=1\r\n[a]\r\nx=2\r\n", "A", "x", "3", "[A]\r\nx=3\r\n[a]\r\nx=2\r\n"},
        // "[B" is no header, so there is no section B yet
        {"header_without_closing_bracket", "[A]\r\n[B\r\nx=1\r\n", "B", "x", "2", "[A]\r\n[B\r\nx=1\r\n[B]\r\nx=2\r\n"},
        {"empty_value", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = fromText(c.before);
        ASSERT_TRUE(file.setValue(c.section, c.key, c.value));
        EXPECT_EQ(file.toBytes(), QByteArray(c.after));
    }
}

TEST(ProfileFileTest, ReadsOnlyKeysOfTheirSection)
{
    // Lines that are no key lines, such as the one without an equals sign, must not end the
    // section: y comes after them and is still found in A. Blanks inside the brackets of "[ C ]"
    // do not count as part of the name.
    const ProfileFile file = fromText("top=0\r\n"
                                      "[A]\r\n"
                                      "x=1\r\n"
                                      "no equals sign\r\n"
                                      "=orphan\r\n"
                                      "[B\r\n"  // no header: y still belongs to A
                                      "y = two words \r\n"
                                      "[ C ]\r\n"
                                      "z=\r\n");
    EXPECT_EQ(file.value("A", "x"), QStringLiteral("1"));
    EXPECT_EQ(file.value("A", "y"), QStringLiteral("two words"));
    EXPECT_EQ(file.value("B", "y"), std::nullopt);
    // A key with nothing after the equals sign is present with an empty value, which differs from
    // the nullopt of a missing key.
    EXPECT_EQ(file.value("C", "z"), QString());
    EXPECT_EQ(file.value("A", "top"), std::nullopt);  // before any section
    EXPECT_EQ(file.value("A", "missing"), std::nullopt);
    // With a third argument the caller gets that default in place of nullopt, for a missing key as
    // well as for a missing section.
    EXPECT_EQ(file.value("A", "missing", QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_EQ(file.value("Z", "x", QStringLiteral("default")), QStringLiteral("default"));
}

TEST(ProfileFileTest, LongValuesReadBackCutTo2047Characters)
{
    ProfileFile file;
    // setValue accepts the long text; the limit shows when the value is read.
    ASSERT_TRUE(file.setValue("A", "long", QString(100000, QLatin1Char('x'))));
    ProfileFile reread = ProfileFile::fromBytes(file.toBytes());
    EXPECT_EQ(reread.value("A", "long"), QString(2047, QLatin1Char('x')));

    // A cut through a surrogate pair drops its first half.
    const QString pairAtTheCut = QString(2046, QLatin1Char('x')) + QStringLiteral("\U0001F600") + QStringLiteral("y");
    // The emoji takes two UTF-16 units, at positions 2046 and 2047 counted from 0. A plain cut
    // after 2047 units would keep the first of them alone, which is no valid text, so 2046
    // characters come back.
    ASSERT_TRUE(reread.setValue("A", "pair", pairAtTheCut));
    EXPECT_EQ(reread.value("A", "pair"), QString(2046, QLatin1Char('x')));
}

TEST(ProfileFileTest, RefusesWhatCannotStandOnOneLine)
{
    struct Case {
        const char* name;
        QString section;
        QString key;
        QString value;
    };
    // Each of these would change the structure of the file if written as it stands. The value
    // "1\n[B]" would end its line after "x=1" and begin a new section B; the key "Sensor1=2" would
    // read back as key Sensor1 with the value "2=1". A key of blanks counts as empty.
    const Case cases[] = {
        {"key_with_equals_sign", "A", "Sensor1=2", "1"},
        {"key_like_a_header", "A", "[B]", "1"},
        {"empty_key", "A", "  ", "1"},
        {"section_with_closing_bracket", "A]", "x", "1"},
        {"empty_section", "", "x", "1"},
        {"value_with_line_feed", "A", "x", "1\n[B]"},
        {"value_with_carriage_return", "A", "x", "1\r2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = fromText("[A]\r\nx=0\r\n");
        EXPECT_FALSE(file.setValue(c.section, c.key, c.value));
        // A refused write must leave nothing behind, not even the header of a section it would
        // have added.
        EXPECT_EQ(file.toBytes(), QByteArray("[A]\r\nx=0\r\n"));
    }
}

TEST(ProfileFileTest, BrokenBytesSurviveWritesElsewhere)
{
    // Bytes that are no UTF-8, with line feeds and NULs among them.
    QByteArray noise;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat in very short
        // cycles.
        noise.append(static_cast<char>(seed >> 24));
    }
    ProfileFile file = ProfileFile::fromBytes(noise);
    // setValue itself does not refuse a file whose bytes are no UTF-8; a caller that wants to keep
    // out of such files has to ask decoded() first.
    ASSERT_TRUE(file.setValue("Option", "ALM1", "900"));
    const QByteArray written = file.toBytes();
    // Only the start is compared, since the new section follows the noise, with a line end between
    // them if the noise stops in mid-line.
    EXPECT_TRUE(written.startsWith(noise));
    EXPECT_EQ(ProfileFile::fromBytes(written).value("Option", "ALM1"), QStringLiteral("900"));
}

TEST(ProfileFileTest, TruncatedUtf16FileDropsOnlyTheHalfUnit)
{
    // 0x32 is the low byte of "2" in UTF-16LE. Without its high byte it makes no unit, so ALM2
    // reads as "1" and not as "12".
    const QByteArray truncated = utf16File("[Option]\r\nALM1=900\r\nALM2=1") + QByteArray(1, '\x32');
    ProfileFile file = ProfileFile::fromBytes(truncated);
    EXPECT_EQ(file.value("Option", "ALM1"), QStringLiteral("900"));
    EXPECT_EQ(file.value("Option", "ALM2"), QStringLiteral("1"));

    ASSERT_TRUE(file.setValue("Option", "ALM3", "5"));
    // The stray byte has to go before anything is appended: left in place, it would shift each
    // later unit by one byte and turn the new line into other characters.
    EXPECT_EQ(file.toBytes(), utf16File("[Option]\r\nALM1=900\r\nALM2=1\r\nALM3=5\r\n"));
}

TEST(ProfileFileTest, ReadRefusesWhatIsNoReadableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(ProfileFile::read(dir.filePath("missing.ini")), std::nullopt);
    EXPECT_EQ(ProfileFile::read(dir.path()), std::nullopt);  // a folder
    // A file that does not exist yet is an empty one to write into; a folder is not.
    EXPECT_TRUE(ProfileFile::readOrNew(dir.filePath("missing.ini")).has_value());
    EXPECT_EQ(ProfileFile::readOrNew(dir.path()), std::nullopt);
}

TEST(ProfileFileTest, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("co2monitor.ini");
    const QByteArray old = utf16File("[Option]\r\nALM1=800\r\n");
    ASSERT_TRUE(writeBytes(path, old));

    ProfileFile bigger = ProfileFile::fromBytes(old);
    // 5000 characters take 10000 bytes in UTF-16, far over the limit of 256 set below, while the
    // old file fits well under it.
    ASSERT_TRUE(bigger.setValue("Option", "TCPhost", QString(5000, QLatin1Char('h'))));

    // A file size limit makes every write past 256 bytes fail, as a full
    // disk would; the signal it raises is ignored so that write() reports it.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process, and the test run with it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit small = saved;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because limit and signal handler hold for the whole
    // process. Both are put back before anything else is written, the report of a failed check
    // included.
    const bool written = bigger.write(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"co2monitor.ini"});  // no leftovers

    // The failed attempt does not use up the object: the same one can be written again once there
    // is room.
    EXPECT_TRUE(bigger.write(path));
    EXPECT_EQ(readBytes(path), bigger.toBytes());
}

TEST(ProfileIntegerTest, DecimalOrHexadecimalWithin32Bits)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // Hexadecimal digits fill the 32 bits as a pattern, so 0xFFFFFFFF is -1, while 0x100000000
    // needs a 33rd bit and is refused. Decimal numbers must fit the signed range: 2147483647
    // passes and 2147483648 does not. A text is taken whole or not at all, so "12abc" does not
    // give 12.
    const Case cases[] = {
        {"decimal", "65280", 65280},
        {"blanks_and_sign", " -5 ", -5},
        {"plus_sign", "+7", 7},
        {"hex_upper_digits", "0x0000FF00", 65280},
        {"hex_upper_prefix_lower_digits", "0X0000ff00", 65280},
        {"hex_all_bits_is_minus_one", "0xFFFFFFFF", -1},
        {"hex_beyond_32_bits", "0x100000000", std::nullopt},
        {"hex_bad_digit", "0x1G", std::nullopt},
        {"prefix_alone_is_no_hex", "0x", std::nullopt},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"beyond_32_bits", "2147483648", std::nullopt},
        {"word_true", "true", std::nullopt},
        {"empty", "", std::nullopt},
        {"sign_alone", "-", std::nullopt},
        {"decimal_point", "1.5", std::nullopt},
        {"trailing_letters", "12abc", std::nullopt},
        {"inner_blank", "1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileInteger(QString::fromUtf8(c.text)), c.expected);
    }
}
