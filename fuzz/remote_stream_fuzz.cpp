// Any byte stream from a relay, cut into reads anyhow: the first input byte
// says how many cut lengths follow (two bytes each), the rest is the stream.
// Checked: the same messages come out whether the stream arrives whole or
// cut; every frame is the 8 leading bytes of a frame message found in the
// stream, in order; every label sits between "[[" and "]]" in the stream;
// the kept bytes stay bounded; and every byte is accounted for as part of a
// message, skipped, or still kept.

#include <vector>

#include "fuzz_support.h"
#include "relay/relay_stream_parser.h"
#include "relay/relay_wire.h"

using namespace co2;
using co2::fuzz::Fail;

namespace {

using Messages = std::vector<RelayMessage>;

bool Same(const RelayMessage& a, const RelayMessage& b)
{
    return a.kind == b.kind && (a.kind == RelayMessage::Kind::Frame ? a.frame == b.frame : a.label == b.label);
}

QString Describe(const RelayMessage& m)
{
    if (m.kind == RelayMessage::Kind::Label)
        return QStringLiteral("label \"%1\"").arg(QString::fromLatin1(m.label.toHex(' ')));
    return QStringLiteral("frame %1")
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(m.frame.data()), 8).toHex(' ')));
}

QByteArray Encoded(const RelayMessage& m)
{
    if (m.kind == RelayMessage::Kind::Frame)
        return relay_wire::FrameMessage(m.frame);
    return QByteArray(relay_wire::LabelOpen) + m.label + QByteArray(relay_wire::LabelClose);
}

// Feeds `stream` in pieces of the given lengths (cycled; a zero length is an
// empty read), checking the bound after every read.
Messages FeedCut(RelayStreamParser& parser, const QByteArray& stream, const std::vector<qsizetype>& cuts)
{
    Messages out;
    qsizetype at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const qsizetype length = cuts.empty() ? stream.size() : std::min(cuts[i % cuts.size()], stream.size() - at);
        for (RelayMessage& m : parser.feed(QByteArrayView(stream).sliced(at, length)))
            out.push_back(std::move(m));
        at += length;
        if (parser.pendingBytes() > RelayStreamParser::MaxPendingBytes)
            Fail("the parser keeps more bytes than its bound:", QString::number(parser.pendingBytes()));
        if (cuts.empty())
            break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    co2::fuzz::InputCursor in(data, size);
    std::vector<qsizetype> cuts;
    bool anyNonZero = false;
    for (int count = in.byte() % 16; count > 0; --count) {
        cuts.push_back(in.raw<std::uint16_t>());
        anyNonZero = anyNonZero || cuts.back() > 0;
    }
    if (!anyNonZero)
        cuts.clear();  // cuts of nothing but empty reads would never end
    const QByteArray stream = in.rest();

    RelayStreamParser whole;
    const Messages expected = FeedCut(whole, stream, {});
    RelayStreamParser cut;
    const Messages got = FeedCut(cut, stream, cuts);

    if (got.size() != expected.size())
        Fail("a cut stream gives another number of messages:",
             QStringLiteral("%1 whole, %2 cut").arg(expected.size()).arg(got.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!Same(got[i], expected[i]))
            Fail("a cut stream gives another message:", Describe(expected[i]) + " whole, " + Describe(got[i]) + " cut");
    }
    if (cut.pendingBytes() != whole.pendingBytes() || cut.skippedBytes() != whole.skippedBytes())
        Fail("a cut stream leaves other bytes kept or skipped");

    // Each message is found in the stream after the one before it, and the
    // bytes of all messages, the skipped ones and the kept ones add up.
    qsizetype at = 0, messageBytes = 0;
    for (const RelayMessage& m : expected) {
        if (m.kind == RelayMessage::Kind::Label
            && (m.label.size() > RelayStreamParser::MaxLabelBytes || m.label.contains("]]") || m.label.contains('\0')))
            Fail("a label no reply could hold:", Describe(m));
        const QByteArray encoded = Encoded(m);
        const qsizetype found = stream.indexOf(encoded, at);
        if (found < 0)
            Fail("a message that is not in the stream in order:", Describe(m));
        at = found + encoded.size();
        messageBytes += encoded.size();
    }
    if (qsizetype(whole.skippedBytes()) + messageBytes + whole.pendingBytes() != stream.size())
        Fail("bytes lost or counted twice:", QStringLiteral("%1 skipped + %2 in messages + %3 kept, %4 read")
                                                 .arg(whole.skippedBytes())
                                                 .arg(messageBytes)
                                                 .arg(whole.pendingBytes())
                                                 .arg(stream.size()));
    return 0;
}
