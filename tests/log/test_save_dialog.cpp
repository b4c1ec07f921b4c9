/*
 * Opens the save dialog for real and checks where it appears, the name it proposes and the path it
 * gives back. The request returns only after the dialog closes, so each step on the dialog is
 * queued first through a timer and runs while the dialog's own event loop is turning. The values
 * seen there are copied into locals and checked after the call has returned.
 */
#include "support/test_save_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "log/save_file_dialog.h"

using namespace co2;

namespace {

// Acts on the save dialog once it is open, from inside its modal loop.
void whenOpen(const std::function<void(QFileDialog*)>& act)
{
    // The action is captured by value because the timer fires after this function has returned. If
    // no file dialog is up yet, the function queues itself again, one turn of the event loop at a
    // time.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenOpen(act);
            return;
        }
        act(dialog);
    });
}

}  // namespace

TEST(SaveDialogTest, OpensPlacedWithTheProposedNameAndReturnsTheChoice)
{
    QWidget window;
    window.setGeometry(300, 200, 400, 300);
    window.show();
    test::TestPlacement placement;
    placement.place = QPoint(123, 45);
    QtSaveFileDialog dialogs(placement);

    QPoint shownAt;
    QString shownName;
    // Starts as true so that the check below fails if the callback never ran.
    bool native = true;
    whenOpen([&](QFileDialog* dialog) {
        shownAt = dialog->pos();
        shownName = dialog->findChild<QLineEdit*>()->text();
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        // A bare name without folder or suffix: the result then shows that the folder comes from
        // the proposed path and that ".csv" is not appended.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("chosen"));
        // QFileDialog makes accept() protected, while in QDialog it is public, hence the cast; the
        // virtual call still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    const std::optional<QString> chosen = dialogs.askSaveFileName(window, QStringLiteral("/tmp/2024-05-01 14-03.csv"),
                                                                  {"CSV file (*.csv)"});
    EXPECT_EQ(shownAt, QPoint(123, 45));
    EXPECT_TRUE(placement.lastSize.isValid());
    EXPECT_EQ(shownName, "2024-05-01 14-03.csv");
    EXPECT_FALSE(native) << "only Qt's own dialog can be placed";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, "/tmp/chosen") << "no suffix added by the dialog: the caller's rule decides";

    // A cancelled dialog gives an empty optional, not an empty string.
    whenOpen([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(dialogs.askSaveFileName(window, QStringLiteral("/tmp/x.csv"), {}));
}
