// Any pattern, any date-time and separators: the formatter ends, and its
// output grows no faster than the tokens allow; reading that output, or the
// pattern's own bytes, back with the same pattern ends too.

#include <QDateTime>

#include "core/date_pattern.h"
#include "core/user_locale.h"
#include "fuzz_support.h"

using namespace co2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    co2::fuzz::InputCursor in(data, size);
    const auto msecs = in.raw<qint64>();
    FixedUserLocale::Values values;
    values.dateSeparator = QString(QChar(in.raw<char16_t>()));
    values.timeSeparator = QString(in.byte() % 4, QChar(in.raw<char16_t>()));
    const FixedUserLocale locale(values);
    const QByteArray rest = in.rest();
    const QString pattern = QString::fromUtf8(rest);

    QDateTime when = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!when.isValid())
        when = QDateTime(QDate(1, 1, 1), QTime(0, 0));
    const DatePattern compiled(pattern);
    const QString out = compiled.format(when, locale);
    // No token gives more than the year's digits (a sign and up to 9) per
    // pattern character, nor a separator more than its own size.
    if (out.size() > pattern.size() * 10 + 10)
        co2::fuzz::Fail("the formatted text is far longer than the pattern");
    (void)compiled.format(QDateTime(), locale);
    (void)compiled.parse(out.toUtf8());
    (void)compiled.parse(rest);
    return 0;
}
