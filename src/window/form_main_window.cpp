// The main window's behaviour as a window: popup menu, window states,
// aspect keeping, dragging by the top strip, dropped settings files.
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "log/form_report.h"
#include "session/monitor_session.h"
#include "settings/form_option.h"
#include "settings/settings.h"
#include "settings/settings_model.h"
#include "window/aspect_fit.h"
#include "window/deferred_placement.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/form_main.h"
#include "window/japanese_texts.h"
#include "window/main_window_design.h"
#include "window/tray_indicator.h"
#include "window/widget_placement.h"
#include "window/work_area.h"

namespace co2 {

namespace {

enum MenuItem {
    ItemOption,
    ItemReport,
    ItemStayOnTop,
    ItemNormal,
    ItemHideTitle,
    ItemShowTitle,
    ItemHistory,
    ItemExit
};
inline constexpr int DragStripHeight = 20;  // pixels, not scaled

// Ties a dialog to its owner's native window as it is now. Qt tells the
// window system a dialog's owner only when it maps the dialog, so an open
// dialog whose owner got a new native window would belong to one that is
// gone, and a window manager would stack it as a stranger: behind an owner
// that stays on top. Under X the tie is renewed at once.
void tieToOwner(QWidget& dialog, QWidget& owner)
{
    QWindow* dialogWindow = dialog.windowHandle();
    QWindow* ownerWindow = owner.windowHandle();
    if (!dialogWindow || !ownerWindow)
        return;
    dialogWindow->setTransientParent(ownerWindow);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !dialog.isVisible())
        return;
    const xcb_window_t ownerId = xcb_window_t(ownerWindow->winId());
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(dialogWindow->winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
    xcb_flush(x11->connection());
}

// Lets a window stack freely again: Qt writes no owner for an ordinary
// window, so the tie is taken back by hand as it was made.
void untieFromOwner(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    if (!handle || !handle->transientParent())
        return;
    handle->setTransientParent(nullptr);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.isVisible())
        return;
    xcb_delete_property(x11->connection(), xcb_window_t(handle->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(x11->connection());
}

}  // namespace

void TFormMain::keepCompanionsAbove()
{
    // While the main window stays on top, the logging window and the chart
    // belong to it, as the option dialog always does, so that they open and
    // stay above it; otherwise they stack freely beside it. Qt gives an
    // ordinary window no owner at its showing: tied again after each.
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    for (QWidget* companion : {static_cast<QWidget*>(m_formReport), m_formHistory}) {
        if (!companion)
            continue;
        if (onTop)
            tieToOwner(*companion, *this);
        else
            untieFromOwner(*companion);
    }
}

void TFormMain::buildPopupMenu()
{
    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (int item = ItemOption; item <= ItemExit; ++item)
        m_popupMenu1->addAction(DesignText(TextForm::Main, u"PopupMenu1", item));
    const QList<QAction*> items = m_popupMenu1->actions();
    connect(items[ItemOption], &QAction::triggered, this, &TFormMain::Option1Click);
    connect(items[ItemReport], &QAction::triggered, this, &TFormMain::Report1Click);
    connect(items[ItemStayOnTop], &QAction::triggered, this, [this] {
        m_parts.session.settings().update([](Settings& s) { s.Option.StayOnTop = true; });
        SetStayOnTop(true);
    });
    connect(items[ItemNormal], &QAction::triggered, this, [this] {
        m_parts.session.settings().update([](Settings& s) { s.Option.StayOnTop = false; });
        SetStayOnTop(false);
    });
    connect(items[ItemHideTitle], &QAction::triggered, this, [this] { SetNoTitle(true); });
    connect(items[ItemShowTitle], &QAction::triggered, this, [this] { SetNoTitle(false); });
    connect(items[ItemHistory], &QAction::triggered, this, &TFormMain::History1Click);
    connect(items[ItemExit], &QAction::triggered, this, &TFormMain::exitProgram);
    items[ItemNormal]->setEnabled(false);
    items[ItemShowTitle]->setEnabled(false);
}

void TFormMain::addHumidityItem()
{
    const bool japanese = m_parts.locale.isJapanese();
    m_humidityItem = new QAction(japanese ? QString::fromUtf8("湿度表示(&M)") : QStringLiteral("Humidity display(&M)"),
                                 m_popupMenu1);
    m_humidityItem->setObjectName(QStringLiteral("HumidityItem"));
    m_humidityItem->setCheckable(true);
    m_humidityItem->setChecked(m_parts.session.settings().settings().Option.DispHumid);
    // Before the chart and Exit, which stay the last two items.
    QAction* history = m_popupMenu1->actions().at(ItemHistory);
    m_popupMenu1->insertAction(history, m_humidityItem);
    m_tray->menu().insertAction(history, m_humidityItem);
    connect(m_humidityItem, &QAction::toggled, this, [this](bool on) {
        m_parts.session.settings().update([on](Settings& s) { s.Option.DispHumid = on; });
        if (!on)
            m_image1->renderer().BlankHumidity();
        else if (!m_waiting && m_parts.session.reading().Co2Time.isValid())
            drawReading(m_parts.session.reading());
    });
}

void TFormMain::contextMenuEvent(QContextMenuEvent* event)
{
    m_popupMenu1->popup(event->globalPos());
}

void TFormMain::Option1Click()
{
    formOption();
    // A dialog already open, perhaps covered by now, is brought forward:
    // chosen again it must come into view, not wait unseen while it holds
    // off every reopening of the input.
    if (m_formOption->isVisible()) {
        tieToOwner(*m_formOption, *this);
        m_formOption->raise();
        m_formOption->activateWindow();
        return;
    }
    // A modeless dialog reports an accepted OK itself (see setCompanions).
    if (m_parts.session.settings().settings().Option.StayOnTop) {
        m_formOption->exec();
        if (m_formOption->OptionAccepted())
            m_parts.session.reading().BadFrameCount = 0;
    } else {
        m_formOption->show();
        m_formOption->raise();
        m_formOption->activateWindow();
    }
}

void TFormMain::Report1Click()
{
    formReport();
    m_formReport->show();
    keepCompanionsAbove();
    m_formReport->raise();
    m_formReport->activateWindow();
}

void TFormMain::History1Click()
{
    if (!formHistory())
        return;  // the program has said why
    m_formHistory->show();
    keepCompanionsAbove();
    m_formHistory->raise();
    m_formHistory->activateWindow();
}

void TFormMain::replaceWindowFlags(Qt::WindowFlags flags, bool sameDecoration)
{
    const bool wasVisible = isVisible();
    // The frame keeps its place. Qt recreates the native window and puts it
    // back by its client area, which a window manager takes as the frame's
    // place once the window has been resized: the window would walk across
    // the screen by a title bar and a border at each change.
    const QRect frame = m_mainPlacement->outerFrame();
    QPoint frameTopLeft = frame.topLeft();
    // Until the window system has answered the last change, the new native
    // window reports the frame position asked of it as its client's place.
    if (m_flagsFramePosition && windowHandle() && windowHandle()->geometry().topLeft() == *m_flagsFramePosition)
        frameTopLeft = *m_flagsFramePosition;
    setWindowFlags(flags);
    if (wasVisible) {
        show();  // changing window flags hides a window
        // The same decoration comes back: the frame is held there as a
        // restored place is, until the window manager has framed the new
        // window where it stood. Another decoration changes the frame's size.
        if (sameDecoration)
            m_mainPlacement->holdOuterFrame(QRect(frameTopLeft, frame.size()));
        else
            m_mainPlacement->placeFrame(frameTopLeft);
        m_flagsFramePosition = frameTopLeft;
        // The option dialog belongs to this window, and so stays above it.
        if (m_formOption)
            tieToOwner(*m_formOption, *this);
    }
    keepCompanionsAbove();
}

void TFormMain::SetStayOnTop(bool on)
{
    replaceWindowFlags(on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint, true);
    const QList<QAction*> items = m_popupMenu1->actions();
    items[ItemStayOnTop]->setEnabled(!on);
    items[ItemNormal]->setEnabled(on);
    m_fittedClientWidth = 0;
    m_resizePending = true;
    requestFit();
}

void TFormMain::SetNoTitle(bool on)
{
    m_parts.session.settings().update([on](Settings& s) { s.Option.NoTitle = on; });
    // Qt drops the frameless hint while the title-bar buttons are customised,
    // so the two sets are exchanged whole.
    const Qt::WindowFlags kept = windowFlags() & Qt::WindowStaysOnTopHint;
    replaceWindowFlags(kept | (on ? Qt::Window | Qt::FramelessWindowHint : MainWindowFlags()), false);
    const QList<QAction*> items = m_popupMenu1->actions();
    items[ItemHideTitle]->setEnabled(!on);
    items[ItemShowTitle]->setEnabled(on);
    m_fittedClientWidth = -1;
    m_resizePending = true;
    requestFit();
}

bool TFormMain::windowPlacesSettled() const
{
    // A hidden companion window keeps its stored place pending until it is
    // shown, so only the shown ones count.
    const auto settled = [](const WidgetPlacement* placement, const QWidget* window) {
        return !placement || !window || !window->isVisible() || !placement->settling();
    };
    return settled(m_mainPlacement.get(), this) && settled(m_reportPlacement->placement(), m_formReport)
           && settled(m_historyPlacement->placement(), m_formHistory);
}

void TFormMain::FitAspect()
{
    // Sizes that arrive while the stored place is being applied are the
    // window system catching up; the proportion is kept once it stands.
    if (m_mainPlacement && m_mainPlacement->settling())
        return;
    // The frame as the window system has it: the widget's own copy may
    // still lack the decoration.
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QRect standing = m_mainPlacement->outerFrame();
    // A change of width wins over a change of height; the result stays on
    // the monitor's work area.
    QSize largest(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const std::vector<Monitor> monitors = m_parts.monitors.monitors();
    if (!monitors.empty())
        largest = NearestWorkArea(frameGeometry(), monitors).size() - (frameGeometry().size() - size());
    const QSize fitted = FitAspectSize(size(), QSize(m_fittedClientWidth, m_fittedClientHeight), largest);
    if (fitted != size()) {
        const QSize extra = frameGeometry().size() - size();
        resize(fitted);
        standing.setSize(fitted.grownBy(margins));
        // A window grown by the fitting is kept on its work area.
        if (!monitors.empty()) {
            const QRect frame(frameGeometry().topLeft(), fitted + extra);
            const WindowPlace p = FitPlaceToWorkArea(frame, {frame.top(), frame.left()}, monitors);
            if (p.top != frame.top() || p.left != frame.left()) {
                if (windowHandle())
                    windowHandle()->setFramePosition(QPoint(p.left, p.top));
                else
                    move(p.left, p.top);
                standing.moveTo(p.left, p.top);
            }
        }
    }
    m_fittedClientWidth = this->width();
    m_fittedClientHeight = this->height();
    m_resizePending = false;
    // The main window now stands framed and fitted: a logging window placed
    // below it by default goes right below its real frame.
    m_reportPlacement->placeBelow(standing);
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    KeepSmallestOuterSize(*this);
    m_image1->setGeometry(rect());
    m_resizePending = true;
    requestFit();
}

void TFormMain::mousePressEvent(QMouseEvent* event)
{
    // Without a title bar, the top strip moves the window.
    if (event->button() == Qt::LeftButton && m_parts.session.settings().settings().Option.NoTitle
        && event->position().y() < DragStripHeight && windowHandle()) {
        setFocus();
        // Some window systems cannot move a window for us: then it follows
        // the pointer until the button is let go.
        if (!windowHandle()->startSystemMove())
            m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TFormMain::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        const QPoint frameTopLeft = event->globalPosition().toPoint() - *m_dragOffset;
        windowHandle()->setFramePosition(frameTopLeft);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TFormMain::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // Only the first file counts; further files are ignored.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        dropSettingsFile(urls.first().toLocalFile());
}

}  // namespace co2
