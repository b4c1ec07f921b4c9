// Any bytes as a settings file: taken apart in either legacy code page,
// applied to the settings, written back; and any text put into each encoding
// the reader accepts, so that every decoder sees it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/user_locale.h"
#include "fuzz_support.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

using namespace co2;
using co2::fuzz::Fail;

namespace {

constexpr ProfileEncoding Encodings[] = {
    ProfileEncoding::Utf16Le,
    ProfileEncoding::Utf16Be,
    ProfileEncoding::Utf16LeWithoutBom,
    ProfileEncoding::Utf16BeWithoutBom,
    ProfileEncoding::Utf8WithBom,
    ProfileEncoding::Utf8,
    ProfileEncoding::Cp1252,
    ProfileEncoding::Cp932,
};

bool isUtf16(ProfileEncoding encoding)
{
    return encoding == ProfileEncoding::Utf16Le || encoding == ProfileEncoding::Utf16Be
           || encoding == ProfileEncoding::Utf16LeWithoutBom || encoding == ProfileEncoding::Utf16BeWithoutBom;
}

void checkProfile(const QByteArray& bytes, LegacyCodePage legacy)
{
    ProfileFile file = ProfileFile::fromBytes(bytes, legacy);
    // Lines nobody wrote keep their bytes: a file read whole writes back as
    // it was, but for the half unit a UTF-16 file may end in, which is dropped.
    QByteArray expected = bytes;
    if (isUtf16(file.encoding()) && (bytes.size() - ProfileBom(file.encoding()).size()) % 2 != 0)
        expected.chop(1);
    if (file.decoded() && file.toBytes() != expected)
        Fail("a decoded file does not write back as it was read");

    FixedUserLocale::Values values;
    values.japanese = legacy == LegacyCodePage::Japanese;
    values.decimalPoint = values.japanese ? QLatin1Char('.') : QLatin1Char(',');
    const FixedUserLocale locale(values);
    Settings settings;
    ApplySettings(settings, file, QStringLiteral("/nonexistent/co2monitor.ini"), locale);
    (void)ReadingOptionsFrom(settings);

    // A written key reads back, and the file still decodes as it did.
    const QString value = QStringLiteral("12");
    if (file.setValue(QStringLiteral("Option"), QStringLiteral("RetryTime"), value) && file.decoded()) {
        const ProfileFile again = ProfileFile::fromBytes(file.toBytes(), legacy);
        if (again.value(QStringLiteral("Option"), QStringLiteral("RetryTime")) != value)
            Fail("a written key does not read back");
    }
}

// The whole load, from a real file: the path the program takes at start.
void checkLoad(const QByteArray& bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot write the temporary file");
    file.close();
    const FixedUserLocale locale;
    Settings settings;
    const SettingsLoad outcome = LoadSettings(settings, path, locale);
    if (outcome != SettingsLoad::Loaded && outcome != SettingsLoad::Undecodable)
        Fail("a small regular file was not read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    co2::fuzz::EnsureApplication();
    co2::fuzz::InputCursor in(data, size);
    // The first byte chooses: the bytes as they are, or their text in one encoding.
    const std::uint8_t mode = in.byte() % (std::size(Encodings) + 1);
    QByteArray bytes = in.rest();
    if (mode > 0) {
        const ProfileEncoding encoding = Encodings[mode - 1];
        const std::optional<QByteArray> encoded = EncodeProfileText(QString::fromUtf8(bytes), encoding);
        if (!encoded)
            return 0;  // a character this encoding has no place for
        bytes = ProfileBom(encoding) + *encoded;
    }
    checkProfile(bytes, LegacyCodePage::Western);
    checkProfile(bytes, LegacyCodePage::Japanese);
    checkLoad(bytes);
    return 0;
}
