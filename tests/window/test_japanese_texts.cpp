/*
 * Checks that the Japanese and English texts reach the right controls of the three forms. The
 * fixture builds bare forms whose children carry the object names that the text table refers to;
 * the tests then apply a language and read the texts back from menus, buttons, group boxes, labels
 * and tooltips. Further tests look at the table itself, for duplicate or empty rows, and at forms
 * that are absent or only partly built.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <memory>

#include "window/japanese_texts.h"

using namespace co2;

namespace {

// The form owns the new control and deletes it, so callers keep plain pointers. The object name is
// what the lookups in this test go by, and it must match the text table letter for letter.
template <typename W>
W* add(QWidget* form, const char* name)
{
    auto* w = new W(form);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Both the main and the report form get a menu of this same name, so a menu is identified only
// together with its form. The numbered placeholder texts reveal an item that was not translated:
// "item 5" is expected to survive in the report menu.
QMenu* addMenu(QWidget* form, int items)
{
    auto* menu = add<QMenu>(form, "PopupMenu1");
    for (int i = 0; i < items; ++i)
        menu->addAction(QStringLiteral("item %1").arg(i));
    return menu;
}

// The three forms with the controls the texts are for, named as the forms
// name them; controls sit inside group boxes as they do in the option dialog.
class JapaneseTextsTest : public ::testing::Test {
protected:
    // Buttons OK and Cancel get their texts here because the table has no row for them; the other
    // controls of the option form start without text, so whatever is read from them later was put
    // there by the call under test.
    JapaneseTextsTest()
    {
        mainMenu = addMenu(&formMain, 8);
        trayMenu = add<QMenu>(&formMain, "TrayMenu");
        trayMenu->addAction(QStringLiteral("show"));
        reportMenu = addMenu(&formReport, 8);  // the sixth stands for a separator

        auto* display = add<QGroupBox>(&formOption, "GroupBoxDidplay");
        for (const char* name : {"CheckBoxTime", "CheckBoxTemp", "CheckBoxALM", "CheckBoxCels", "CheckBox5ppm"})
            add<QCheckBox>(display, name);
        for (const char* name : {"LabeledEditAdjLabel", "LabeledEdit1Label", "LabeledEdit2Label",
                                 "LabeledEditDateFmtLabel", "LabeledEditCorALabel"})
            add<QLabel>(display, name);
        for (const char* name : {"PanelColor0", "PanelColor1", "PanelColor2"})
            add<QWidget>(display, name);
        add<QGroupBox>(&formOption, "GroupBoxLogFmt");
        add<QGroupBox>(&formOption, "GroupBoxInput");
        auto* output = add<QGroupBox>(&formOption, "GroupBoxOutput");
        add<QCheckBox>(output, "CheckBoxTCPout");
        for (const char* name : {"CheckBoxTrayIcon", "CheckBoxCloseToTray", "CheckBoxNotify", "CheckBoxAutostart"})
            add<QCheckBox>(&formOption, name);
        add<QPushButton>(&formOption, "ButtonListUpdt");
        add<QPushButton>(&formOption, "ButtonOK")->setText(QStringLiteral("OK"));
        add<QPushButton>(&formOption, "ButtonCancel")->setText(QStringLiteral("Cancel"));
    }

    // Reads the text from wherever the kind of control keeps it: buttons and check boxes first,
    // then group titles, then labels. A plain widget such as a color panel has no text, so its
    // tooltip counts. The search goes down through the group boxes.
    QString text(const char* name) const
    {
        if (auto* b = formOption.findChild<QAbstractButton*>(QString::fromLatin1(name)))
            return b->text();
        if (auto* g = formOption.findChild<QGroupBox*>(QString::fromLatin1(name)))
            return g->title();
        if (auto* l = formOption.findChild<QLabel*>(QString::fromLatin1(name)))
            return l->text();
        // The name must be one the constructor created, as the result is used without a null
        // check.
        return formOption.findChild<QWidget*>(QString::fromLatin1(name))->toolTip();
    }

    QWidget formMain;
    QWidget formOption;
    QWidget formReport;
    QMenu* mainMenu = nullptr;
    QMenu* trayMenu = nullptr;
    QMenu* reportMenu = nullptr;
};

TEST_F(JapaneseTextsTest, SetsEveryTextOfTheTable)
{
    ApplyJapaneseTexts(&formMain, &formOption, &formReport);

    const QStringList mainItems{"オプション設定(&T)",     "記録データ表示(&U)",   "最前面表示(&V)", "通常表示(&W)",
                                "タイトルバー非表示(&X)", "タイトルバー表示(&Y)", "履歴グラフ(&H)", "終了(&Z)"};
    // Menu rows are matched by position, counted from 0, so the order of this list is part of what
    // is checked.
    for (int i = 0; i < mainItems.size(); ++i)
        EXPECT_EQ(mainMenu->actions().at(i)->text(), mainItems.at(i)) << "main item " << i;
    EXPECT_EQ(trayMenu->actions().at(0)->text(), QStringLiteral("ウィンドウを表示(&S)"));
    const QStringList reportItems{"1/12 に間引いて保存する(&V)",
                                  "1/120 に間引いて保存する(&W)",
                                  "1/360 に間引いて保存する(&X)",
                                  "1/720 に間引いて保存する(&Y)",
                                  "中止(&Z)",
                                  "item 5",
                                  "コピー(&C)",
                                  "すべて選択(&A)"};
    // Position 5 stands in the list with its placeholder: the separator has no row, and the items
    // behind it must keep their own numbers instead of moving up by one.
    for (int i = 0; i < reportItems.size(); ++i)
        EXPECT_EQ(reportMenu->actions().at(i)->text(), reportItems.at(i)) << "report item " << i;

    const std::pair<const char*, const char*> option[] = {
        {"CheckBoxTime", "時刻表示"},
        {"CheckBoxTemp", "温度表示"},
        {"LabeledEditAdjLabel", "温度補正"},
        {"CheckBoxALM", "警告表示"},
        {"CheckBoxCels", "摂氏表示"},
        {"LabeledEdit2Label", "警告レベル2"},
        {"LabeledEdit1Label", "警告レベル1"},
        {"CheckBox5ppm", "1000ppm以上で5ppmステップ"},
        {"LabeledEditDateFmtLabel", "日付書式"},
        {"GroupBoxDidplay", " 表示設定 "},  // the blanks around a group title stay
        {"GroupBoxLogFmt", " ログ設定 "},
        {"GroupBoxInput", " 入力設定 "},
        {"GroupBoxOutput", " TCP出力設定 "},
        {"CheckBoxTCPout", "出力有効"},
        {"ButtonListUpdt", "リスト更新"},
        {"LabeledEditCorALabel", "補正係数 A"},
        {"PanelColor0", "警告色0"},
        {"PanelColor1", "警告色1"},
        {"PanelColor2", "警告色2"},
        {"CheckBoxTrayIcon", "パネルにCO2値を表示"},
        {"CheckBoxCloseToTray", "閉じてもパネルに残す"},
        {"CheckBoxNotify", "空気が悪くなったら通知"},
        {"CheckBoxAutostart", "ログイン時に起動"},
        // Not in the table: stays English.
        {"ButtonOK", "OK"},
        {"ButtonCancel", "Cancel"},
    };
    // The control name is added to the message, since the loop would otherwise not tell which row
    // failed.
    for (const auto& [name, expected] : option)
        EXPECT_EQ(text(name), QString::fromUtf8(expected)) << name;
}

TEST_F(JapaneseTextsTest, EnglishTextsAreTheDesignTexts)
{
    // Japanese goes in first, so the English texts checked below must have replaced it.
    ApplyJapaneseTexts(&formMain, &formOption, &formReport);
    ApplyEnglishTexts(&formMain, &formOption, &formReport);
    EXPECT_EQ(mainMenu->actions().at(0)->text(), QStringLiteral("Option setting(&T)"));
    EXPECT_EQ(reportMenu->actions().at(4)->text(), QStringLiteral("Cancel(&Z)"));
    EXPECT_EQ(text("GroupBoxOutput"), QStringLiteral(" TCP output setting "));
    EXPECT_EQ(text("LabeledEditCorALabel"), QStringLiteral("Correction A"));
    EXPECT_EQ(text("PanelColor2"), QStringLiteral("Warning color 2"));

    // `DesignText` is asked for the table's English text without any form. The number is the menu
    // position from 0, so 6 and 7 are the last two of the eight main items.
    EXPECT_EQ(DesignText(TextForm::Option, u"CheckBox5ppm"), QStringLiteral("5ppm step over 1000ppm"));
    EXPECT_EQ(DesignText(TextForm::Main, u"PopupMenu1", 6), QStringLiteral("History chart(&H)"));
    EXPECT_EQ(DesignText(TextForm::Main, u"PopupMenu1", 7), QStringLiteral("Exit(&Z)"));
    EXPECT_EQ(reportMenu->actions().at(7)->text(), QStringLiteral("Select All(&A)"));
    // The separator's position and a control outside the table both give an empty string.
    EXPECT_EQ(DesignText(TextForm::Report, u"PopupMenu1", 5), QString());
    EXPECT_EQ(DesignText(TextForm::Option, u"ButtonOK"), QString());
}

TEST(JapaneseTextsTableTest, EveryRowHasBothTextsAndNamesItsControlOnce)
{
    QSet<QString> seen;
    for (const ControlText& row : ControlTexts()) {
        // Form, control and item together make the key. Without the form the two menus named
        // PopupMenu1 would clash, and without the item the rows of one menu would.
        const QString key =
            QStringLiteral("%1/%2/%3").arg(int(row.form)).arg(QString::fromUtf8(row.control)).arg(row.item);
        EXPECT_FALSE(seen.contains(key)) << "named twice: " << qPrintable(key);
        seen.insert(key);
        EXPECT_STRNE(row.english, "") << row.control;
        EXPECT_STRNE(row.japanese, "") << row.control;
    }
}

TEST(JapaneseTextsMissingTest, SkipsControlsAndFormsThatDoNotExist)
{
    QWidget formMain;
    auto* menu = new QMenu(&formMain);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addAction(QStringLiteral("one"));  // fewer items than the table names
    QWidget formOption;                      // no controls yet

    // One existing menu item is translated although the rows for positions 1 to 7 find nothing,
    // the option form has no children and the report form is null. A missing target must skip its
    // row and not end the whole run.
    ApplyJapaneseTexts(&formMain, &formOption, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QString::fromUtf8("オプション設定(&T)"));
    // Nothing to compare here: the check is that the call returns.
    ApplyJapaneseTexts(nullptr, nullptr, nullptr);
}

}  // namespace
