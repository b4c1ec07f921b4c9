#include "session/journal_line.h"

#include <QStringList>
#include <cstdio>

namespace co2 {

void JournalLine(JournalPriority priority, const QString& text)
{
    QString lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString one = line;
        one.remove(QLatin1Char('\r'));
        if (one.trimmed().isEmpty())
            continue;
        lines += QStringLiteral("<%1>%2\n").arg(int(priority)).arg(one);
    }
    const QByteArray bytes = lines.toUtf8();
    // One write per message, so lines of two threads never interleave.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace co2
