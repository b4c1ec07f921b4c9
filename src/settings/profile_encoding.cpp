#include "settings/profile_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>

namespace co2 {

namespace {

constexpr QByteArrayView Utf16LeBom("\xFF\xFE", 2);
constexpr QByteArrayView Utf16BeBom("\xFE\xFF", 2);
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF", 3);

// ICU's names; Qt reaches these code pages only through ICU.
constexpr char Cp1252Name[] = "windows-1252";
constexpr char Cp932Name[] = "windows-31j";

bool isUtf16(ProfileEncoding encoding)
{
    return encoding == ProfileEncoding::Utf16Le || encoding == ProfileEncoding::Utf16Be
           || encoding == ProfileEncoding::Utf16LeWithoutBom || encoding == ProfileEncoding::Utf16BeWithoutBom;
}

bool isBigEndian(ProfileEncoding encoding)
{
    return encoding == ProfileEncoding::Utf16Be || encoding == ProfileEncoding::Utf16BeWithoutBom;
}

char16_t unitAt(QByteArrayView bytes, qsizetype at, bool bigEndian)
{
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
}

// Without a mark, UTF-16 shows in its first character: a profile file starts
// with "[", ";", a blank or a key name, all ASCII, which UTF-16 stores as a
// zero byte beside a byte below 0x80. A NUL anywhere else rules it out, as no
// text file holds one.
bool looksLikeUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    const char16_t first = unitAt(bytes, 0, bigEndian);
    if (first == 0 || first >= 0x80)
        return false;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        if (unitAt(bytes, i, bigEndian) == 0)
            return false;
    }
    return true;
}

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The encoding, and how many bytes of mark precede the text.
std::pair<ProfileEncoding, qsizetype> detect(QByteArrayView bytes, LegacyCodePage legacy)
{
    if (bytes.startsWith(Utf16LeBom))
        return {ProfileEncoding::Utf16Le, Utf16LeBom.size()};
    if (bytes.startsWith(Utf16BeBom))
        return {ProfileEncoding::Utf16Be, Utf16BeBom.size()};
    if (bytes.startsWith(Utf8Bom))
        return {ProfileEncoding::Utf8WithBom, Utf8Bom.size()};
    if (looksLikeUtf16(bytes, false))
        return {ProfileEncoding::Utf16LeWithoutBom, 0};
    if (looksLikeUtf16(bytes, true))
        return {ProfileEncoding::Utf16BeWithoutBom, 0};
    if (isValidUtf8(bytes))
        return {ProfileEncoding::Utf8, 0};
    return {legacy == LegacyCodePage::Japanese ? ProfileEncoding::Cp932 : ProfileEncoding::Cp1252, 0};
}

// Splits at CR LF, LF and CR, in units of `width` bytes; `unit` reads the
// unit at a byte offset.
template <typename UnitAt>
QList<std::pair<QByteArrayView, QByteArrayView>> splitLines(QByteArrayView body, qsizetype width, UnitAt unit)
{
    QList<std::pair<QByteArrayView, QByteArrayView>> lines;  // content, then line end
    qsizetype start = 0;
    for (qsizetype i = 0; i + width <= body.size(); i += width) {
        const char16_t ch = unit(i);
        if (ch != u'\r' && ch != u'\n')
            continue;
        qsizetype endLength = width;
        if (ch == u'\r' && i + 2 * width <= body.size() && unit(i + width) == u'\n')
            endLength = 2 * width;
        lines.append({body.sliced(start, i - start), body.sliced(i, endLength)});
        i += endLength - width;
        start = i + width;
    }
    if (start < body.size())
        lines.append({body.sliced(start), QByteArrayView()});
    return lines;
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // By hand rather than with QStringDecoder, which would turn a lone
    // surrogate into U+FFFD: the text must write back as it was.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(unitAt(bytes, 2 * i, bigEndian));
    return text;
}

}  // namespace

DecodedProfile DecodeProfile(QByteArrayView bytes, LegacyCodePage legacy)
{
    DecodedProfile file;
    const auto [encoding, markSize] = detect(bytes, legacy);
    file.encoding = encoding;
    QByteArrayView body = bytes.sliced(markSize);

    QList<std::pair<QByteArrayView, QByteArrayView>> pieces;
    const bool utf16 = isUtf16(encoding);
    const bool bigEndian = isBigEndian(encoding);
    if (utf16) {
        // A file cut in the middle of a UTF-16 unit: the half unit is no
        // character, and keeping it would shift every unit written after it.
        if (body.size() % 2 != 0)
            body.chop(1);
        pieces = splitLines(body, 2, [&](qsizetype at) { return unitAt(body, at, bigEndian); });
    } else {
        pieces = splitLines(body, 1, [&](qsizetype at) { return static_cast<char16_t>(body[at]); });
    }

    std::optional<QStringDecoder> decoder;
    if (encoding == ProfileEncoding::Utf8 || encoding == ProfileEncoding::Utf8WithBom)
        decoder.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    else if (!utf16)
        decoder.emplace(encoding == ProfileEncoding::Cp932 ? Cp932Name : Cp1252Name, QStringDecoder::Flag::Stateless);

    bool lineEndFound = false;
    for (const auto& [content, end] : pieces) {
        ProfileLinePiece line;
        line.raw = QByteArray(content.data(), content.size() + end.size());
        line.terminated = !end.isEmpty();
        if (decoder) {
            decoder->resetState();
            line.text = (*decoder)(content);
            if (decoder->hasError())
                file.decoded = false;
        } else {
            line.text = decodeUtf16(content, bigEndian);
        }
        if (line.text.contains(QChar(0)))
            file.decoded = false;
        if (!lineEndFound && line.terminated) {
            lineEndFound = true;
            file.lineEnd = utf16 ? decodeUtf16(end, bigEndian) : QString::fromLatin1(end);
        }
        file.lines.append(std::move(line));
    }
    if (decoder && !decoder->isValid())
        file.decoded = false;
    return file;
}

QByteArray ProfileBom(ProfileEncoding encoding)
{
    switch (encoding) {
    case ProfileEncoding::Utf16Le:
        return Utf16LeBom.toByteArray();
    case ProfileEncoding::Utf16Be:
        return Utf16BeBom.toByteArray();
    case ProfileEncoding::Utf8WithBom:
        return Utf8Bom.toByteArray();
    default:
        return {};
    }
}

std::optional<QByteArray> EncodeProfileText(const QString& text, ProfileEncoding encoding)
{
    if (isUtf16(encoding)) {
        const bool bigEndian = isBigEndian(encoding);
        QByteArray bytes;
        bytes.reserve(text.size() * 2);
        for (const QChar ch : text) {
            const auto high = static_cast<char>(ch.unicode() >> 8);
            const auto low = static_cast<char>(ch.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low);
            bytes.append(bigEndian ? low : high);
        }
        return bytes;
    }
    if (encoding == ProfileEncoding::Utf8 || encoding == ProfileEncoding::Utf8WithBom)
        return text.toUtf8();
    QStringEncoder encoder(encoding == ProfileEncoding::Cp932 ? Cp932Name : Cp1252Name);
    QByteArray bytes = encoder(text);
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return bytes;
}

}  // namespace co2
