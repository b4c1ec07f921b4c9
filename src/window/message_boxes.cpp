#include "window/message_boxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <functional>

#include "log/framed_placement.h"

namespace co2 {

namespace {

// A QMessageBox that keeps the title-bar close apart from the buttons and
// places itself once its size is known.
class PlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    FramedPlacement* placement = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        // QMessageBox fixes its size only here, while it is already visible
        // to Qt but not yet mapped: the last moment to place it unseen.
        QMessageBox::showEvent(event);
        if (placement && !event->spontaneous())
            placement->placeBeforeMap();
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

// A box built and placed but not yet shown, with its three possible buttons.
struct BuiltBox {
    QPointer<PlacedMessageBox> box;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* ok = nullptr;

    int result() const
    {
        if (!box)
            return ResultClosed;
        const QAbstractButton* pressed = box->clickedButton();
        return !pressed         ? ResultClosed
               : pressed == ok  ? ResultOk
               : pressed == yes ? ResultYes
               : pressed == no  ? ResultNo
                                : ResultClosed;
    }
};

BuiltBox buildBox(const QString& text, MessageKind kind, unsigned buttons, QWidget* owner, const MonitorLayout& layout)
{
    QWidget* ownerWindow = owner ? owner->window() : nullptr;

    // Owned by the owner window, so a box outlives nothing it belongs to;
    // the owner may be destroyed inside the nested loop, taking the box.
    BuiltBox built;
    built.box = new PlacedMessageBox(ownerWindow);
    PlacedMessageBox* box = built.box;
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
    // The toolkit's own words for them, so they speak the interface language.
    if (buttons & ButtonYes)
        built.yes = box->addButton(QCoreApplication::translate("QPlatformTheme", "&Yes"), QMessageBox::ActionRole);
    if (buttons & ButtonNo)
        built.no = box->addButton(QCoreApplication::translate("QPlatformTheme", "&No"), QMessageBox::ActionRole);
    if (buttons & ButtonOk)
        built.ok = box->addButton(QCoreApplication::translate("QPlatformTheme", "OK"), QMessageBox::ActionRole);
    box->setDefaultButton(built.ok ? built.ok : built.yes);
    box->setEscapeButton(built.no ? static_cast<QAbstractButton*>(built.no) : built.ok);

    if (ownerWindow) {
        const QPointer<QWidget> over = ownerWindow;
        box->placement = new FramedPlacement(*box, ownerWindow, [over, &layout](const QSize& outer) {
            if (!over)
                return QPoint();  // unreachable: the box goes with its owner
            const QRect ownerFrame = OuterFrame(*over);
            const WindowPlace p = PlaceOverOwner(ownerFrame, outer, NearestWorkArea(ownerFrame, layout.monitors()));
            return QPoint(p.left, p.top);
        });
    }
    // Without any window to stand over, Qt centres a parentless box on the screen.
    return built;
}

// An open box as its caller holds it: gone with the caller, unless the user
// ended it first (the box then deletes itself).
class OpenedBox final : public OpenedMessageBox {
public:
    explicit OpenedBox(QPointer<PlacedMessageBox> box) : m_box(std::move(box)) {}
    ~OpenedBox() override
    {
        if (!m_box)
            return;
        // Silently: the caller that closes it wants no answer.
        m_box->disconnect();
        m_box->hide();
        // Perhaps from inside one of the box's own signals.
        m_box->deleteLater();
    }

private:
    QPointer<PlacedMessageBox> m_box;
};

}  // namespace

int MessageBoxes::ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int helpContext,
                                 QWidget* owner)
{
    (void)helpContext;  // no help system: a box looks the same with any context
    const BuiltBox built = buildBox(text, kind, buttons, ownerOrDefault(owner), m_layout);
    built.box->exec();
    const int result = built.result();
    delete built.box.data();
    return result;
}

std::unique_ptr<OpenedMessageBox> MessageBoxes::OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                                               int helpContext, QWidget* owner,
                                                               std::function<void(int)> finished)
{
    (void)helpContext;
    const BuiltBox built = buildBox(text, kind, buttons, ownerOrDefault(owner), m_layout);
    QObject::connect(built.box, &QDialog::finished, built.box, [built, finished = std::move(finished)](int) {
        const int result = built.result();
        built.box->deleteLater();
        if (finished)
            finished(result);
    });
    // Modal for its owner window like a shown box, but the event loop and the
    // caller go on at once.
    built.box->open();
    return std::make_unique<OpenedBox>(built.box);
}

}  // namespace co2
