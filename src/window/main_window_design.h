#pragma once

#include <Qt>

class QWidget;

namespace co2 {

// The title bar offers the system menu, minimise and close; no maximise:
// the window keeps its proportion.
constexpr Qt::WindowFlags MainWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

// The main window as designed: a client area of 823 x 336 at 96 DPI,
// scaled with the screen's density, centred on the screen until the
// settings place it. Done before the native window exists, so that the
// window system takes the place as the frame's place.
void PlaceAtDesignSize(QWidget& window);

// The smallest outer size, 100 x 75: the client minimum less what the frame
// adds, which is known only once the window has been decorated.
void KeepSmallestOuterSize(QWidget& window);

}  // namespace co2
