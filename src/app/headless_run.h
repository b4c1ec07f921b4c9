#pragma once

#include <QHostAddress>
#include <QStringList>
#include <memory>

namespace co2 {

class HidBackend;

// Runs the program without a window until SIGTERM or SIGINT; SIGHUP reads
// the settings again. Makes a QCoreApplication only, so no display is needed.
int RunHeadless(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
                const QHostAddress& relayListen);

}  // namespace co2
