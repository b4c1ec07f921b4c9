#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

#include "settings/placed_window.h"

class QWidget;
class QWindow;

namespace co2 {

class MonitorLayout;

// A top-level widget as the settings place it: the stored outer size and
// frame position, kept within the work area of the monitor it lands on.
//
// Under a window manager the frame is known only once the window has been
// decorated, some time after it is shown. So the wanted outer frame is kept
// here and reported until the window is seen standing there, and it is
// applied again whenever the frame turns out to differ from the one it was
// applied with. Thus a start and a close with nothing moved saves what was
// loaded. Without a window manager the frame stays empty; the wanted frame
// is taken as seen once it has stood on screen for a moment.
class WidgetPlacement final : public QObject, public PlacedWindow {
public:
    WidgetPlacement(QWidget& window, const MonitorLayout& monitors);

    QRect outerFrame() const override;
    void setOuterSize(int width, int height) override;
    void fitToWorkArea(int& top, int& left) override;
    void setTop(int top) override;
    void setLeft(int left) override;

    // Puts the outer frame's top left there now, as the window stands.
    void placeFrame(QPoint topLeft);
    // Holds the outer frame there as a restored place is held, until it has
    // been seen standing there.
    void holdOuterFrame(QRect frame) { want(frame); }

    // The wanted frame has not yet been seen on screen: size changes now
    // are the window system catching up, not the user's.
    bool settling() const { return m_wanted.has_value(); }
    // Called each time the wanted frame has been seen and settling() ends.
    void setSettledHandler(std::function<void()> handler) { m_settled = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frameMargins() const;
    QRect actualFrame() const;
    QRect keptPlace(QRect frame) const;
    void want(QRect frame);
    void apply();
    void check();
    void seen();
    void watchWindowHandle();
    void keepHiddenFrame();

    QWidget& m_window;
    const MonitorLayout& m_monitors;
    // Whether the window system tells a window where it stands (not so
    // under Wayland), and the outer frame's place last asked for.
    const bool m_placesReported;
    std::optional<QPoint> m_askedTopLeft;
    QPointer<QWindow> m_watched;
    // The outer frame asked for and not yet seen on screen, and the frame
    // it was last applied with.
    std::optional<QRect> m_wanted;
    QMargins m_appliedMargins;
    // The frame margins last seen on the shown window, and the outer frame
    // it stood in when it was hidden.
    mutable QMargins m_knownMargins;
    std::optional<QRect> m_hiddenFrame;
    int m_retries = 0;
    // Ask for the client's place instead of the frame's: the window manager
    // took the frame's place asked of a re-created window for its client's.
    bool m_byClientPlace = false;
    // Since the window was first on screen with the wanted frame pending;
    // the frame is looked at again meanwhile, as framing sends no event.
    QElapsedTimer m_onScreen;
    QElapsedTimer m_sinceApply;
    QTimer m_settle;
    std::function<void()> m_settled;
};

}  // namespace co2
