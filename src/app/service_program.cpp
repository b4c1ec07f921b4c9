#include "app/service_program.h"

#include <QFileInfo>
#include <QTextStream>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace co2 {

QString SiblingExecutable(const QString& programPath, const QString& name)
{
    return QFileInfo(programPath).absolutePath() + QLatin1Char('/') + name;
}

int ExecServiceProgram(char** argv)
{
    // The executable itself, not argv[0], which may be a bare name found on
    // PATH or a link elsewhere.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Without it the folder would be the working one, whatever lies there.
    if (self.isEmpty()) {
        QTextStream(stderr) << "co2monitor: --headless cannot find its own folder (no /proc/self/exe)\n";
        return 1;
    }
    const QString service = SiblingExecutable(self, QLatin1String(ServiceExecutableName));
    const QByteArray path = service.toLocal8Bit();
    ::execv(path.constData(), argv);
    const int error = errno;
    QTextStream(stderr) << "co2monitor: --headless runs " << service
                        << ", which cannot be started: " << std::strerror(error) << "\n";
    return 1;
}

}  // namespace co2
