#include "relay/accept_errors.h"

#include <QTcpServer>
#include <QTimer>

namespace co2 {

void ResumeAcceptingAfterErrors(QTcpServer& server)
{
    auto* rest = new QTimer(&server);
    rest->setSingleShot(true);
    rest->setInterval(AcceptPauseMs);
    QObject::connect(rest, &QTimer::timeout, &server, [&server] {
        if (server.isListening())
            server.resumeAccepting();
    });
    QObject::connect(&server, &QTcpServer::acceptError, rest, [&server, rest] {
        // Paused already; one rest at a time, however many errors came.
        server.pauseAccepting();
        if (!rest->isActive())
            rest->start();
    });
}

}  // namespace co2
