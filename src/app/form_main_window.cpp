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

#include "app/display_renderer.h"
#include "app/display_view.h"
#include "app/form_main.h"
#include "app/form_option.h"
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
    if (m_parts.settings.settings().Option.StayOnTop) {
        if (m_formOption->exec() == QDialog::Accepted)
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
    setWindowFlag(Qt::FramelessWindowHint, on);
    if (wasVisible)
        show();
    const QList<QAction*> items = m_popupMenu1->actions();
    items[ItemHideTitle]->setEnabled(!on);
    items[ItemShowTitle]->setEnabled(on);
    m_fittedClientWidth = -1;
    m_resizePending = true;
    requestIdlePass();
}

void TFormMain::FitAspect()
{
    const int width = this->width();
    const int height = this->height();
    // A change of width wins over a change of height.
    if (width != m_fittedClientWidth)
        resize(width, width * DisplayRenderer::DesignHeight / DisplayRenderer::DesignWidth);
    else if (height != m_fittedClientHeight)
        resize(height * DisplayRenderer::DesignWidth / DisplayRenderer::DesignHeight, height);
    m_fittedClientWidth = this->width();
    m_fittedClientHeight = this->height();
    m_resizePending = false;
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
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
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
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
