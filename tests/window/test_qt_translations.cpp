/*
 * Checks that Qt's own button texts turn Japanese while a QtTranslations object lives and are
 * English again once it is destroyed. Two helpers read the texts from real dialogs: one from
 * inside a running message box, the other from a file dialog that is built but not shown. Each
 * case sets up a locale, installs the translations in an inner block, compares both dialogs, then
 * looks up one text directly after the block.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/user_locale.h"
#include "window/message_boxes.h"
#include "window/qt_translations.h"

using namespace co2;

namespace {

// The buttons of a Yes/No/OK box, read while it shows.
QStringList messageBoxButtons()
{
    QStringList texts;
    // ShowMessageBox does not return while the box is up, so the reading is queued first and runs
    // in the box's own event loop.
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // Closing the box ends its modal loop; without this the call below would wait for an
        // answer.
        box->close();
    });
    QWidget owner;
    owner.show();
    MessageBoxes().ShowMessageBox(QStringLiteral("Question?"), MessageKind::Confirmation,
                                  ButtonYes | ButtonNo | ButtonOk, 0, &owner);
    return texts;
}

QString saveDialogAcceptButton()
{
    QFileDialog dialog;
    // Only Qt's own dialog has a QDialogButtonBox child to search; a native one takes its texts
    // from the platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (const auto* box = dialog.findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return b->text();
    return {};
}

}  // namespace

// The toolkit's own texts speak the interface language for as long as the
// translations are installed, and English otherwise.
TEST(QtTranslationsTest, ToolkitTextsFollowTheInterfaceLanguage)
{
    const struct {
        const char* name;
        bool japanese;
        QStringList boxButtons;
        QString saveButton;
    } cases[] = {
        {"english",
         false,
         {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("OK")},
         QStringLiteral("&Save")},
        {"japanese",
         true,
         {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("OK")},
         QStringLiteral("保存(&S)")},
    };
    for (const auto& c : cases) {
        // Declared outside the block, so the locale outlives the translations built from it.
        FixedUserLocale locale(FixedUserLocale::Values{.japanese = c.japanese});
        {
            const QtTranslations translations(locale);
            EXPECT_EQ(translations.installed(), c.japanese) << c.name << ": is qt6-translations-l10n installed?";
            EXPECT_EQ(messageBoxButtons(), c.boxButtons) << c.name;
            EXPECT_EQ(saveDialogAcceptButton(), c.saveButton) << c.name;
        }
        // Gone with the object: the next case starts from English.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes")) << c.name;
    }
}
