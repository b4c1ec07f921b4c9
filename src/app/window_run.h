#pragma once

#include <QHostAddress>
#include <QStringList>
#include <memory>

namespace co2 {

class HidBackend;

// Runs the program in its window until the window closes or SIGTERM or
// SIGINT ends it. Makes the QApplication.
int RunWindow(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
              const QHostAddress& relayListen);

}  // namespace co2
