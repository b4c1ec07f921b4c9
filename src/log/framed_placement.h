#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>

class QWidget;

namespace co2 {

// A top-level window's outer frame as the window system has it now: asked
// of the native window, whose frame is refreshed when the window manager
// frames it; the widget's own copy may lag behind.
QRect OuterFrame(const QWidget& window);

// Puts a dialog's outer frame where a rule wants it (centred over its owner,
// in the work area), with and without a window manager.
//
// Placed before it is mapped, the dialog has no frame yet: Qt counts the
// frame as zero and a window manager that frames it later keeps the client
// where it was, so the frame would stand one title bar too high. So the
// owner's decoration stands in for the dialog's at first, and once the
// window manager has framed the dialog (it sends no event for that), the
// real outer frame is looked at and placed again, a few times, until it
// holds. Places are worked out from the native window's frame: the
// widget's own copy of it is refreshed only by geometry events and may
// still count it as zero.
class FramedPlacement final : public QObject {
public:
    // Where the outer frame's top left goes, for an outer frame of that size.
    using Rule = std::function<QPoint(const QSize& outerSize)>;

    // Lives as the dialog's child; the owner stands in for the frame.
    FramedPlacement(QWidget& dialog, const QWidget* owner, Rule rule);

    // From the dialog's showEvent, once its size is final and before it is
    // mapped.
    void placeBeforeMap();

private:
    void apply(const QMargins& margins);
    void check();

    QWidget& m_dialog;
    const QWidget* m_owner;
    Rule m_rule;
    QTimer m_look;
    QElapsedTimer m_sinceShow;
    QElapsedTimer m_sinceApply;
    QElapsedTimer m_held;
    int m_retries = 0;
};

}  // namespace co2
