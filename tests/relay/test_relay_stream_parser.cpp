/*
 * Checks the exact bytes of relay messages and the parser that cuts a byte stream back into frames
 * and labels. Parsed messages and expected frames are both turned into short strings, so one
 * vector comparison covers kind, content and order and a mismatch prints readably. The table test
 * feeds hand-made chunks and also checks how many bytes the parser still holds. The last two tests
 * apply the same helpers to a long stream cut at random and to floods of ten megabytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "relay/relay_stream_parser.h"
#include "relay/relay_wire.h"
#include "support/scramble.h"

using namespace co2;
using co2::test::PlainFrame;

namespace {

// A message as the test writes it: "F:<hex of 8 bytes>" or "L:<label>".
std::string describe(const RelayMessage& m)
{
    // The prefix keeps the kinds apart: a label whose text looks like a frame still begins with
    // "L:".
    if (m.kind == RelayMessage::Kind::Label)
        return "L:" + m.label.toStdString();
    return "F:" + QByteArray(reinterpret_cast<const char*>(m.frame.data()), 8).toHex().toStdString();
}

// Must give the same text as the overload above for a frame, since expected values come from here
// and seen values from there.
std::string describe(const SensorFrame& f)
{
    return "F:" + QByteArray(reinterpret_cast<const char*>(f.data()), 8).toHex().toStdString();
}

// One parser takes all chunks in turn, so bytes left over from one chunk can be completed by the
// next. The result doesn't tell which chunk completed a message.
std::vector<std::string> feedAll(RelayStreamParser& parser, const std::vector<QByteArray>& chunks)
{
    std::vector<std::string> seen;
    for (const QByteArray& chunk : chunks)
        for (const RelayMessage& m : parser.feed(chunk))
            seen.push_back(describe(m));
    return seen;
}

// The count-and-character constructor keeps the NUL bytes of a frame as chunks of length 1.
std::vector<QByteArray> byteByByte(const QByteArray& bytes)
{
    std::vector<QByteArray> chunks;
    for (char c : bytes)
        chunks.emplace_back(1, c);
    return chunks;
}

// The messages below are built from these frames during static initialization, so the frames must
// stay defined first.
const SensorFrame Co2 = PlainFrame(ItemCo2, 800);
const SensorFrame Temp = PlainFrame(ItemTemperature, 4745);
const QByteArray Co2Msg = relay_wire::FrameMessage(Co2);
const QByteArray TempMsg = relay_wire::FrameMessage(Temp);

}  // namespace

TEST(RelayWireTest, MessagesAreByteExact)
{
    // 800 is 0x0320, and 50 + 03 + 20 gives the checksum 73 in hex. The closing 0d 0a follows the
    // eight frame bytes.
    EXPECT_EQ(Co2Msg, QByteArray::fromHex("50032073 0d000000 0d0a"));
    EXPECT_EQ(relay_wire::LabelReply(QString()), QByteArray::fromHex("5b5b5d5d"));
    EXPECT_EQ(relay_wire::LabelReply(QStringLiteral("Sensor A")), QByteArray("[[Sensor A]]"));
    // UTF-8 stands for the 8-bit code page.
    EXPECT_EQ(relay_wire::LabelReply(QStringLiteral("Büro")), QByteArray("[[B\xC3\xBCro]]"));
    EXPECT_EQ(relay_wire::LabelQuery(), QByteArray::fromHex("5b5b515d5d"));
}

TEST(RelayStreamParserTest, MessagesComeOutWhateverTheCuts)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<std::string> expected;
        qsizetype pendingAfter;
    };
    // A frame whose item code and high byte are '[': still a frame.
    const SensorFrame bracketFrame = PlainFrame('[', 0x5B00 | 0x41);
    // Chunks that contain NUL pass their length explicitly, because a plain literal would end at
    // the first NUL. "[[]]" with the six trailer bytes is ten bytes long, just like a frame
    // message, yet must come out as a label.
    const Case cases[] = {
        {"one_frame", {Co2Msg}, {describe(Co2)}, 0},
        {"frame_byte_by_byte", byteByByte(Co2Msg + TempMsg), {describe(Co2), describe(Temp)}, 0},
        {"two_frames_one_chunk", {Co2Msg + TempMsg}, {describe(Co2), describe(Temp)}, 0},
        {"label_then_frame_one_chunk", {"[[Sensor A]]" + Co2Msg}, {"L:Sensor A", describe(Co2)}, 0},
        {"frame_then_label_one_chunk", {Co2Msg + "[[Sensor A]]"}, {describe(Co2), "L:Sensor A"}, 0},
        {"label_split_everywhere", byteByByte("[[Sensor A]]"), {"L:Sensor A"}, 0},
        {"empty_label", {"[[]]"}, {"L:"}, 0},
        // "[[]]" and a frame trailer: the empty label, whole or cut after it
        {"empty_label_before_trailer_whole", {QByteArray("[[]]\r\0\0\0\r\n", 10) + Co2Msg}, {"L:", describe(Co2)}, 0},
        {"empty_label_before_trailer_cut", {"[[]]", QByteArray("\r\0\0\0\r\n", 6) + Co2Msg}, {"L:", describe(Co2)}, 0},
        // the label ends at its first "]]"; what follows fits nothing
        {"label_holding_close_cut_before_it", {"[[Sen]]sor]]" + Co2Msg}, {"L:Sen", describe(Co2)}, 0},
        {"nine_bytes_wait_for_the_tenth", {Co2Msg.left(9)}, {}, 9},
        {"tenth_byte_completes", {Co2Msg.left(9), Co2Msg.mid(9)}, {describe(Co2)}, 0},
        {"garbage_before_frame_skipped", {"xyz\r\n" + Co2Msg}, {describe(Co2)}, 0},
        // an invalid frame (wrong terminator) fits nothing; the next one fits
        {"bad_terminator_skipped", {Co2Msg.left(7) + "\x01\r\n" + TempMsg}, {describe(Temp)}, 0},
        {"frame_with_bracket_item", {relay_wire::FrameMessage(bracketFrame)}, {describe(bracketFrame)}, 0},
        // "[[" of garbage followed by frames: the frames' NUL bytes show it is
        // no label, so the frames are not held back behind it
        {"open_without_close_then_frames", {"[[junk" + Co2Msg + TempMsg}, {describe(Co2), describe(Temp)}, 0},
        {"lone_bracket_waits", {"["}, {}, 1},
        {"unfinished_label_waits", {"[[Sens"}, {}, 6},
        {"query_bytes_are_a_label_Q", {"[[Q]]"}, {"L:Q"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, as some cases end with bytes still waiting.
        RelayStreamParser parser;
        EXPECT_EQ(feedAll(parser, c.chunks), c.expected);
        EXPECT_EQ(parser.pendingBytes(), c.pendingAfter);
    }
}

TEST(RelayStreamParserTest, RandomCutsOfALongStreamLoseNothing)
{
    // The fixed seed makes a failing set of cuts repeatable.
    std::mt19937 random(20261215);
    QByteArray stream;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        // Labels fall at 0, 97, 194 and so on, so the stream opens with one and has frames on both
        // sides of the later ones.
        if (i % 97 == 0) {
            const QString label = QStringLiteral("Sensor %1").arg(i);
            stream += relay_wire::LabelReply(label);
            expected.push_back("L:" + label.toStdString());
        } else {
            // The value grows with i, so a lost, repeated or swapped frame shows up in the
            // comparison.
            const SensorFrame f = PlainFrame(i % 3 ? ItemCo2 : ItemTemperature, unsigned(400 + i));
            stream += relay_wire::FrameMessage(f);
            expected.push_back(describe(f));
        }
    }
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < stream.size();) {
        // Pieces range from a single byte to more than three frame messages of ten bytes. The last
        // may ask for more than is left; mid() then returns just the rest.
        const qsizetype n = std::uniform_int_distribution<qsizetype>(1, 37)(random);
        chunks.push_back(stream.mid(at, n));
        at += n;
    }
    RelayStreamParser parser;
    EXPECT_EQ(feedAll(parser, chunks), expected);
    // The stream holds nothing but whole messages, so any skipped byte would mean the parser lost
    // its place at a cut.
    EXPECT_EQ(parser.skippedBytes(), 0u);
}

TEST(RelayStreamParserTest, HostileStreamsKeepTheBufferBounded)
{
    struct Case {
        const char* name;
        QByteArray hostile;
    };
    const Case cases[] = {
        {"ten_megabyte_label_without_close", "[[" + QByteArray(10 * 1024 * 1024, 'A')},
        // every byte could begin a label: must not cost a search per byte
        {"ten_megabytes_of_open_brackets", QByteArray(10 * 1024 * 1024, '[')},
        {"ten_megabytes_of_cr", QByteArray(10 * 1024 * 1024, '\r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayStreamParser parser;
        qsizetype largest = 0;
        std::vector<std::string> seen;
        for (qsizetype at = 0; at < c.hostile.size(); at += 64 * 1024) {
            for (const RelayMessage& m : parser.feed(
                     QByteArrayView(c.hostile).sliced(at, std::min<qsizetype>(64 * 1024, c.hostile.size() - at))))
                seen.push_back(describe(m));
            // Taken after each piece, because a check at the end alone would miss a buffer that
            // grew and was emptied again.
            largest = std::max(largest, parser.pendingBytes());
        }
        EXPECT_TRUE(seen.empty());
        EXPECT_LE(largest, RelayStreamParser::MaxPendingBytes);
        // The stream recovers: what fits after the flood is used.
        EXPECT_EQ(feedAll(parser, {"]]" + Co2Msg, TempMsg}).back(), describe(Temp));
    }
}
