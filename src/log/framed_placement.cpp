#include "log/framed_placement.h"

#include <QMargins>
#include <QWidget>
#include <QWindow>

namespace co2 {

namespace {

constexpr int LookEveryMs = 50;
constexpr int SettleMs = 3000;     // a window manager frames a window within this
constexpr int HeldMs = 300;        // a framed place that held this long stays
constexpr int RetryAfterMs = 300;  // time for an earlier request to be answered
constexpr int MaxRetries = 5;

QMargins marginsOf(const QWidget* widget)
{
    const QWindow* handle = widget ? widget->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

}  // namespace

QRect OuterFrame(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->geometry().marginsAdded(handle->frameMargins()) : window.frameGeometry();
}

FramedPlacement::FramedPlacement(QWidget& dialog, const QWidget* owner, Rule rule)
    : QObject(&dialog), m_dialog(dialog), m_owner(owner), m_rule(std::move(rule))
{
    m_look.setInterval(LookEveryMs);
    connect(&m_look, &QTimer::timeout, this, &FramedPlacement::check);
}

void FramedPlacement::placeBeforeMap()
{
    QMargins margins = marginsOf(&m_dialog);
    if (margins.isNull())
        margins = marginsOf(m_owner);  // both are ordinary windows of one desktop
    m_retries = 0;
    m_held.invalidate();
    m_sinceShow.start();
    apply(margins);
    m_look.start();
}

void FramedPlacement::apply(const QMargins& margins)
{
    const QSize outer = m_dialog.size().grownBy(margins);
    const QPoint frame = m_rule(outer);
    m_sinceApply.start();
    if (!m_dialog.windowHandle()) {
        m_dialog.move(frame);  // no native window: the widget takes it as the frame's place
        return;
    }
    // A native window's move puts the client area at the given place plus
    // the frame the widget knows of, which may still be none: asked for the
    // client area's place less that frame, the client lands where the real
    // frame needs it.
    const QPoint client = frame + QPoint(margins.left(), margins.top());
    const QPoint knownFrame = m_dialog.geometry().topLeft() - m_dialog.pos();
    m_dialog.move(client - knownFrame);
}

void FramedPlacement::check()
{
    const QWindow* handle = m_dialog.windowHandle();
    const bool settled = m_sinceShow.elapsed() >= SettleMs;
    if (!handle || !m_dialog.isVisible()) {
        m_look.stop();
        return;
    }
    if (!handle->isExposed()) {
        if (settled)
            m_look.stop();
        return;
    }
    const QMargins margins = handle->frameMargins();
    const QRect actual = handle->geometry().marginsAdded(margins);
    if (actual.topLeft() == m_rule(actual.size())) {
        // Framed and standing right for a moment, or never framed at all.
        if (!m_held.isValid())
            m_held.start();
        if ((!margins.isNull() && m_held.elapsed() >= HeldMs) || settled)
            m_look.stop();
        return;
    }
    m_held.invalidate();
    // Framed since, or placed by the window manager's own rule: asked again,
    // but only once the last request has had time to be answered; after a
    // few tries the window manager has the last word.
    if (m_retries < MaxRetries && m_sinceApply.elapsed() >= RetryAfterMs) {
        ++m_retries;
        apply(margins);
    } else if (m_retries >= MaxRetries && settled) {
        m_look.stop();
    }
}

}  // namespace co2
