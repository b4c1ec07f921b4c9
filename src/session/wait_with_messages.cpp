#include "session/wait_with_messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace co2 {

void WaitWithMessages(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // A quitting application ends every running loop, this one included.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
}

void ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

}  // namespace co2
