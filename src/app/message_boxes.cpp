#include "app/message_boxes.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <functional>

namespace co2 {

namespace {

// A QMessageBox that keeps the title-bar close apart from the buttons and
// places itself once its size is known.
class PlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    std::function<void(QMessageBox*)> place;

protected:
    void showEvent(QShowEvent* event) override
    {
        // QMessageBox fixes its size only here, while it is already visible
        // to Qt but not yet mapped: the last moment to place it unseen.
        QMessageBox::showEvent(event);
        if (place && !event->spontaneous())
            place(this);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // QMessageBox would count a close as a press of the Escape button,
        // and refuse it when there is none. Passed by, a close ends the box
        // with no button pressed, which the program tells apart.
        QDialog::closeEvent(event);
    }
};

QString titleOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The outer size of a box about to be mapped. Its window frame exists only
// once the window manager has decorated it, so the owner's decoration
// stands in for it: both are ordinary dialogs of the same desktop.
QSize outerSize(const QWidget* box, const QWidget* ownerWindow)
{
    QSize size = box->frameGeometry().size();
    if (size == box->size())
        size += ownerWindow->frameGeometry().size() - ownerWindow->geometry().size();
    return size;
}

}  // namespace

int MessageBoxes::ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                 int helpContext, QWidget* owner)
{
    (void)helpContext;  // no help system: a box looks the same with any context
    if (!owner)
        owner = MainWindow();
    QWidget* ownerWindow = owner ? owner->window() : nullptr;

    // Owned by the owner window, so a box outlives nothing it belongs to;
    // the owner may be destroyed inside the nested loop, taking the box.
    QPointer<PlacedMessageBox> box = new PlacedMessageBox(ownerWindow);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(iconOf(kind));
    box->setWindowTitle(titleOf(kind));
    // Texts carry device labels and file paths: never let them be markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    if (!(buttons & (ButtonOk | ButtonYes | ButtonNo)))
        buttons = ButtonOk;  // a box without a button could not be answered
    // One role for all three keeps the order Yes, No, OK under every
    // desktop's button layout; the standard roles would be reordered.
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* ok = nullptr;
    if (buttons & ButtonYes)
        yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::ActionRole);
    if (buttons & ButtonNo)
        no = box->addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    if (buttons & ButtonOk)
        ok = box->addButton(QStringLiteral("OK"), QMessageBox::ActionRole);
    box->setDefaultButton(ok ? ok : yes);
    box->setEscapeButton(no ? static_cast<QAbstractButton*>(no) : ok);

    if (ownerWindow) {
        const MonitorLayout& layout = m_layout;
        box->place = [ownerWindow, &layout](QMessageBox* shown) {
            const QRect ownerFrame = ownerWindow->frameGeometry();
            const WindowPlace p = PlaceOverOwner(ownerFrame, outerSize(shown, ownerWindow),
                                                 MonitorWorkArea(ownerWindow, layout));
            shown->move(p.left, p.top);
        };
    }
    // Without any window to stand over, Qt centres a parentless box on the screen.

    box->exec();
    if (!box)
        return ResultClosed;
    const QAbstractButton* pressed = box->clickedButton();
    const int result = !pressed        ? ResultClosed
                       : pressed == ok  ? ResultOk
                       : pressed == yes ? ResultYes
                       : pressed == no  ? ResultNo
                                        : ResultClosed;
    delete box.data();
    return result;
}

}  // namespace co2
