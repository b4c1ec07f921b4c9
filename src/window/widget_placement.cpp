#include "window/widget_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "window/work_area.h"

namespace co2 {

namespace {

constexpr int MaxRetries = 5;
constexpr int RetryAfterMs = 300;
constexpr int SettleMs = 3000;  // a window manager decorates a window within this
constexpr int SettleLookMs = 50;

}  // namespace

WidgetPlacement::WidgetPlacement(QWidget& window, const MonitorLayout& monitors)
    : m_window(window),
      m_monitors(monitors),
      m_placesReported(!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
    m_window.installEventFilter(this);
    watchWindowHandle();
    m_settle.setInterval(SettleLookMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        check();
        if (!m_wanted)
            m_settle.stop();
    });
}

QMargins WidgetPlacement::frameMargins() const
{
    // Asked of the native window each time: the widget's own copy of the
    // frame is refreshed only by geometry events, which framing need not send.
    const QWindow* handle = m_window.windowHandle();
    if (!handle)
        return {};
    const QMargins margins = handle->frameMargins();
    if (m_window.isVisible() && !margins.isNull())
        m_knownMargins = margins;
    return margins;
}

QRect WidgetPlacement::actualFrame() const
{
    const QWindow* handle = m_window.windowHandle();
    if (!handle)
        return m_window.frameGeometry();
    return keptPlace(handle->geometry().marginsAdded(frameMargins()));
}

QRect WidgetPlacement::keptPlace(QRect frame) const
{
    // A Wayland compositor places its clients and tells them nothing: the
    // window reports a place it made up. The place last asked for stands,
    // to be saved for the next session that can use it.
    if (!m_placesReported && m_askedTopLeft)
        frame.moveTopLeft(*m_askedTopLeft);
    return frame;
}

void WidgetPlacement::placeFrame(QPoint topLeft)
{
    m_askedTopLeft = topLeft;
    QWindow* handle = m_window.windowHandle();
    if (!handle) {
        m_window.move(topLeft);
        return;
    }
    handle->setFramePosition(topLeft);
}

QRect WidgetPlacement::outerFrame() const
{
    if (m_wanted)
        return *m_wanted;
    // A hidden window has lost its frame: what it reports is its client
    // area, and saved as the frame it would shrink at every start.
    if (m_hiddenFrame && !m_window.isVisible())
        return *m_hiddenFrame;
    return actualFrame();
}

void WidgetPlacement::setOuterSize(int width, int height)
{
    want(QRect(outerFrame().topLeft(), SizeWithinWorkAreas(width, height, m_monitors.monitors())));
}

void WidgetPlacement::fitToWorkArea(int& top, int& left)
{
    const std::vector<Monitor> monitors = m_monitors.monitors();
    QRect frame = outerFrame();
    // A window larger than the work area it lands on is cut to it first.
    const QSize size = SizeOnLandingWorkArea(frame, {top, left}, monitors);
    if (size != frame.size()) {
        frame.setSize(size);
        want(frame);
    }
    const WindowPlace p = FitPlaceToWorkArea(frame, {top, left}, monitors);
    top = p.top;
    left = p.left;
}

void WidgetPlacement::setTop(int top)
{
    QRect frame = outerFrame();
    frame.moveTop(top);
    want(frame);
}

void WidgetPlacement::setLeft(int left)
{
    QRect frame = outerFrame();
    frame.moveLeft(left);
    want(frame);
}

void WidgetPlacement::want(QRect frame)
{
    m_wanted = frame;
    m_retries = 0;
    m_byClientPlace = false;
    m_onScreen.invalidate();
    apply();
    check();
}

void WidgetPlacement::apply()
{
    const QMargins margins = frameMargins();
    // The window cannot be smaller than its minimum: the place is worked
    // out for the size it will have, the frame included once it is known,
    // or the window would stand off the work area by the difference.
    const QSize least = m_window.minimumSize().grownBy(margins);
    if (m_wanted->width() < least.width() || m_wanted->height() < least.height()) {
        QRect grown(m_wanted->topLeft(), m_wanted->size().expandedTo(least));
        const WindowPlace p = FitPlaceToWorkArea(grown, {grown.top(), grown.left()}, m_monitors.monitors());
        grown.moveTo(p.left, p.top);
        m_wanted = grown;
    }
    const QRect client = m_wanted->marginsRemoved(margins);
    m_appliedMargins = margins;
    m_sinceApply.start();
    QWindow* handle = m_window.windowHandle();
    // The size waits for a native window that is on its way to the screen:
    // only then is its frame known, and every size asked for before that
    // would reach the window again, late, as if the user had resized it.
    const QSize size(std::max(1, client.width()), std::max(1, client.height()));
    if ((!handle || handle->isExposed() || !m_window.isVisible()) && m_window.size() != size)
        m_window.resize(size);
    // The frame's own place: the window system puts the decoration there
    // whether or not it has been drawn yet. A widget without a native window
    // takes a move as the frame's place by itself.
    QWindow* const native = m_window.windowHandle();
    if (m_byClientPlace && native && !margins.isNull()) {
        m_askedTopLeft = m_wanted->topLeft();
        native->setPosition(client.topLeft());
    } else
        placeFrame(m_wanted->topLeft());
}

void WidgetPlacement::seen()
{
    m_wanted.reset();
    m_settle.stop();
    if (m_settled)
        m_settled();
}

void WidgetPlacement::check()
{
    // Before the window is on screen its native window reports what was
    // asked of it, not where it stands.
    const QWindow* handle = m_window.windowHandle();
    if (!m_wanted || !handle || !handle->isExposed())
        return;
    if (!m_onScreen.isValid()) {
        m_onScreen.start();
        m_settle.start();
        apply();  // now with the size, too
        return;
    }
    const bool settled = m_onScreen.elapsed() >= SettleMs;
    const QMargins margins = frameMargins();
    if (margins != m_appliedMargins) {
        // The window manager has decorated the window since: once more with
        // the real frame.
        apply();
        return;
    }
    if (actualFrame() == *m_wanted) {
        // What the window reports may be only what was asked of it, and a
        // window manager still busy framing it may answer otherwise: the
        // frame counts as seen once it has held for a moment.
        if (settled)
            seen();
        return;
    }
    // A window manager may place a window by its own rule while mapping it:
    // asked again a few times, it has the last word after that.
    // Answers to earlier requests arrive meanwhile: asked again only once
    // the last request has had time to be answered.
    if (m_retries < MaxRetries && m_sinceApply.elapsed() >= RetryAfterMs) {
        ++m_retries;
        // Off by exactly the decoration: the frame's place was taken for the
        // client's, as a window manager does for a re-created window whose
        // placement rule it has not seen yet. Asked again the same way, it
        // answers the same; the client's own place is asked instead.
        m_byClientPlace = !margins.isNull() && *m_wanted == actualFrame().translated(margins.left(), margins.top());
        apply();
    } else if (m_retries >= MaxRetries && settled) {
        seen();
    }
}

void WidgetPlacement::keepHiddenFrame()
{
    // The window has just been hidden; the window manager takes its frame
    // away only when it gets to it, so what is known now is the frame the
    // window stood in, the margins from the last look while it was shown.
    const QWindow* handle = m_window.windowHandle();
    if (!handle || m_wanted)
        return;
    const QMargins margins = handle->frameMargins();
    m_hiddenFrame = keptPlace(handle->geometry().marginsAdded(margins.isNull() ? m_knownMargins : margins));
}

void WidgetPlacement::watchWindowHandle()
{
    QWindow* handle = m_window.windowHandle();
    if (handle && handle != m_watched) {
        handle->installEventFilter(this);
        m_watched = handle;
    }
}

bool WidgetPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            keepHiddenFrame();
            break;
        case QEvent::Show:
            m_hiddenFrame.reset();
            watchWindowHandle();
            check();
            break;
        case QEvent::WinIdChange:
            watchWindowHandle();
            check();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            frameMargins();  // noted for the time it is hidden
            check();
            break;
        default:
            break;
        }
    } else if (watched == m_watched && event->type() == QEvent::Expose) {
        frameMargins();
        check();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace co2
