// The main window's behaviour as a window: popup menu, window states,
// aspect keeping, dragging by the top strip, dropped settings files.
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

#include "app/aspect_fit.h"
#include "app/display_renderer.h"
#include "app/main_window_design.h"
#include "app/widget_placement.h"
#include "app/work_area.h"
#include "app/display_view.h"
#include "app/form_main.h"
#include "settings/form_option.h"
#include "app/japanese_texts.h"
#include "core/reading_state.h"
#include "log/form_report.h"
#include "settings/settings.h"
#include "settings/settings_model.h"

namespace co2 {

namespace {

enum MenuItem {
    ItemOption, ItemReport, ItemStayOnTop, ItemNormal, ItemHideTitle, ItemShowTitle, ItemHistory, ItemExit
};
inline constexpr int DragStripHeight = 20;  // pixels, not scaled

}  // namespace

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
        m_parts.settings.update([](Settings& s) { s.Option.StayOnTop = true; });
        SetStayOnTop(true);
    });
    connect(items[ItemNormal], &QAction::triggered, this, [this] {
        m_parts.settings.update([](Settings& s) { s.Option.StayOnTop = false; });
        SetStayOnTop(false);
    });
    connect(items[ItemHideTitle], &QAction::triggered, this, [this] { SetNoTitle(true); });
    connect(items[ItemShowTitle], &QAction::triggered, this, [this] { SetNoTitle(false); });
    connect(items[ItemHistory], &QAction::triggered, this, &TFormMain::History1Click);
    connect(items[ItemExit], &QAction::triggered, this, &QWidget::close);
    items[ItemNormal]->setEnabled(false);
    items[ItemShowTitle]->setEnabled(false);
}

void TFormMain::contextMenuEvent(QContextMenuEvent* event)
{
    m_popupMenu1->popup(event->globalPos());
}

void TFormMain::Option1Click()
{
    if (!m_formOption)
        return;
    // A modeless dialog reports an accepted OK itself (see setCompanions).
    if (m_parts.settings.settings().Option.StayOnTop) {
        m_formOption->exec();
        if (m_formOption->OptionAccepted())
            m_parts.reading.BadFrameCount = 0;
    } else {
        m_formOption->show();
        m_formOption->raise();
        m_formOption->activateWindow();
    }
}

void TFormMain::Report1Click()
{
    if (!m_formReport)
        return;
    m_formReport->show();
    m_formReport->raise();
    m_formReport->activateWindow();
}

void TFormMain::History1Click()
{
    if (!m_formHistory)
        return;
    m_formHistory->show();
    m_formHistory->raise();
    m_formHistory->activateWindow();
}

void TFormMain::SetStayOnTop(bool on)
{
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible)
        show();  // changing window flags hides a window
    const QList<QAction*> items = m_popupMenu1->actions();
    items[ItemStayOnTop]->setEnabled(!on);
    items[ItemNormal]->setEnabled(on);
    m_fittedClientWidth = 0;
    m_resizePending = true;
    requestIdlePass();
}

void TFormMain::SetNoTitle(bool on)
{
    m_parts.settings.update([on](Settings& s) { s.Option.NoTitle = on; });
    const bool wasVisible = isVisible();
    // The frame keeps its place. Qt would keep the client's place instead
    // once the window has been resized, and each hide and show would walk
    // the window down the screen by a title bar.
    const QPoint frameTopLeft = m_mainPlacement->outerFrame().topLeft();
    // Qt drops the frameless hint while the title-bar buttons are customised,
    // so the two sets are exchanged whole.
    const Qt::WindowFlags kept = windowFlags() & Qt::WindowStaysOnTopHint;
    setWindowFlags(kept | (on ? Qt::Window | Qt::FramelessWindowHint : MainWindowFlags()));
    if (wasVisible) {
        show();
        windowHandle()->setFramePosition(frameTopLeft);
    }
    const QList<QAction*> items = m_popupMenu1->actions();
    items[ItemHideTitle]->setEnabled(!on);
    items[ItemShowTitle]->setEnabled(on);
    m_fittedClientWidth = -1;
    m_resizePending = true;
    requestIdlePass();
}

bool TFormMain::windowPlacesSettled() const
{
    // A hidden companion window keeps its stored place pending until it is
    // shown, so only the shown ones count.
    const auto settled = [](const WidgetPlacement* placement, const QWidget* window) {
        return !placement || !window || !window->isVisible() || !placement->settling();
    };
    return settled(m_mainPlacement.get(), this) && settled(m_reportPlacement.get(), m_formReport)
           && settled(m_historyPlacement.get(), m_formHistory);
}

void TFormMain::FitAspect()
{
    // Sizes that arrive while the stored place is being applied are the
    // window system catching up; the proportion is kept once it stands.
    if (m_mainPlacement && m_mainPlacement->settling())
        return;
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
        // A window grown by the fitting is kept on its work area.
        if (!monitors.empty()) {
            const QRect frame(frameGeometry().topLeft(), fitted + extra);
            const WindowPlace p = FitPlaceToWorkArea(frame, {frame.top(), frame.left()}, monitors);
            if (p.top != frame.top() || p.left != frame.left()) {
                if (windowHandle())
                    windowHandle()->setFramePosition(QPoint(p.left, p.top));
                else
                    move(p.left, p.top);
            }
        }
    }
    m_fittedClientWidth = this->width();
    m_fittedClientHeight = this->height();
    m_resizePending = false;
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    KeepSmallestOuterSize(*this);
    m_image1->setGeometry(rect());
    m_resizePending = true;
    requestIdlePass();
}

void TFormMain::mousePressEvent(QMouseEvent* event)
{
    // Without a title bar, the top strip moves the window.
    if (event->button() == Qt::LeftButton && m_parts.settings.settings().Option.NoTitle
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
