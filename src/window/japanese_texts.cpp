/*
 * Keeps the English and Japanese text of the forms' controls in one constant table and puts either
 * language onto live widgets. A form building its menu reads single English texts by form, control
 * name and position; the two apply functions walk the whole table and overwrite the texts of the
 * forms they are given. Widgets are found by object name at each call and no state is kept, so a
 * form created later needs a call of its own.
 */
#include "window/japanese_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <array>

namespace co2 {

namespace {

using F = TextForm;
using T = TextTarget;

// The count is part of the type: a row added without raising 41 fails to build, and a count left
// too high adds rows with a null name. In the main window's PopupMenu1, the item numbers must stay
// in step with the MenuItem enum, which picks the actions to connect by the same positions. The
// logging window's menu has no row for position 5, so that action's text is left as it is.
constexpr std::array<ControlText, 41> Table{{
    {F::Main, T::MenuItem, "PopupMenu1", 0, "Option setting(&T)", "オプション設定(&T)"},
    {F::Main, T::MenuItem, "PopupMenu1", 1, "Logging data(&U)", "記録データ表示(&U)"},
    {F::Main, T::MenuItem, "PopupMenu1", 2, "Stay on top(&V)", "最前面表示(&V)"},
    {F::Main, T::MenuItem, "PopupMenu1", 3, "Normal display(&W)", "通常表示(&W)"},
    {F::Main, T::MenuItem, "PopupMenu1", 4, "Hide title bar(&X)", "タイトルバー非表示(&X)"},
    {F::Main, T::MenuItem, "PopupMenu1", 5, "Title bar display(&Y)", "タイトルバー表示(&Y)"},
    {F::Main, T::MenuItem, "PopupMenu1", 6, "History chart(&H)", "履歴グラフ(&H)"},
    {F::Main, T::MenuItem, "PopupMenu1", 7, "Exit(&Z)", "終了(&Z)"},
    {F::Main, T::MenuItem, "TrayMenu", 0, "Show window(&S)", "ウィンドウを表示(&S)"},
    {F::Report, T::MenuItem, "PopupMenu1", 0, "Thin out to 1/12 and save(&V)", "1/12 に間引いて保存する(&V)"},
    {F::Report, T::MenuItem, "PopupMenu1", 1, "Thin out to 1/120 and save(&W)", "1/120 に間引いて保存する(&W)"},
    {F::Report, T::MenuItem, "PopupMenu1", 2, "Thin out to 1/360 and save(&X)", "1/360 に間引いて保存する(&X)"},
    {F::Report, T::MenuItem, "PopupMenu1", 3, "Thin out to 1/720 and save(&Y)", "1/720 に間引いて保存する(&Y)"},
    {F::Report, T::MenuItem, "PopupMenu1", 4, "Cancel(&Z)", "中止(&Z)"},
    {F::Report, T::MenuItem, "PopupMenu1", 6, "Copy(&C)", "コピー(&C)"},
    {F::Report, T::MenuItem, "PopupMenu1", 7, "Select All(&A)", "すべて選択(&A)"},
    {F::Option, T::Button, "CheckBoxTime", -1, "Time display", "時刻表示"},
    {F::Option, T::Button, "CheckBoxTemp", -1, "Temperature display", "温度表示"},
    {F::Option, T::EditLabel, "LabeledEditAdj", -1, "Adj.", "温度補正"},
    {F::Option, T::Button, "CheckBoxALM", -1, "Warning display", "警告表示"},
    {F::Option, T::Button, "CheckBoxCels", -1, "Celsius display", "摂氏表示"},
    {F::Option, T::EditLabel, "LabeledEdit2", -1, "Warning level 2", "警告レベル2"},
    {F::Option, T::EditLabel, "LabeledEdit1", -1, "Warning level 1", "警告レベル1"},
    {F::Option, T::Button, "CheckBox5ppm", -1, "5ppm step over 1000ppm", "1000ppm以上で5ppmステップ"},
    {F::Option, T::EditLabel, "LabeledEditDateFmt", -1, "Date format", "日付書式"},
    {F::Option, T::GroupBox, "GroupBoxDidplay", -1, " Display setting ", " 表示設定 "},
    {F::Option, T::GroupBox, "GroupBoxLogFmt", -1, " Log setting ", " ログ設定 "},
    {F::Option, T::GroupBox, "GroupBoxInput", -1, " Input setting ", " 入力設定 "},
    {F::Option, T::GroupBox, "GroupBoxOutput", -1, " TCP output setting ", " TCP出力設定 "},
    {F::Option, T::Button, "CheckBoxTCPout", -1, "Output enabled", "出力有効"},
    {F::Option, T::Button, "ButtonListUpdt", -1, "Update list", "リスト更新"},
    {F::Option, T::EditLabel, "LabeledEditCorA", -1, "Correction A", "補正係数 A"},
    {F::Option, T::Hint, "PanelColor0", -1, "Warning color 0", "警告色0"},
    {F::Option, T::Hint, "PanelColor1", -1, "Warning color 1", "警告色1"},
    {F::Option, T::Hint, "PanelColor2", -1, "Warning color 2", "警告色2"},
    {F::Option, T::Button, "CheckBoxDailySave", -1, "Save the log every night and when closing",
     "毎晩と終了時にログを保存する"},
    {F::Option, T::Hint, "EditSaveFolder", -1, "Save folder", "保存フォルダー"},
    {F::Option, T::Button, "CheckBoxTrayIcon", -1, "CO2 value in the panel", "パネルにCO2値を表示"},
    {F::Option, T::Button, "CheckBoxCloseToTray", -1, "Closing keeps it in the panel", "閉じてもパネルに残す"},
    {F::Option, T::Button, "CheckBoxNotify", -1, "Notify when the air turns bad", "空気が悪くなったら通知"},
    {F::Option, T::Button, "CheckBoxAutostart", -1, "Start at login", "ログイン時に起動"},
}};

// A name that matches no widget of the expected class is passed over silently, so renaming a
// control's object name without changing its row leaves the old text standing.
void setText(QWidget* form, const ControlText& row, const QString& text)
{
    const QString name = QString::fromLatin1(row.control);
    switch (row.target) {
    case T::MenuItem:
        // The form's own menu: the main window and the logging window both
        // have one of this name.
        if (auto* menu = form->findChild<QMenu*>(name)) {
            const QList<QAction*> actions = menu->actions();
            // Guards only against a menu shorter than the table expects; a negative position would
            // get through, so menu rows need an item of 0 or more.
            if (row.item < actions.size())
                actions.at(row.item)->setText(text);
        }
        break;
    case T::Button:
        if (auto* button = form->findChild<QAbstractButton*>(name))
            button->setText(text);
        break;
    case T::GroupBox:
        if (auto* box = form->findChild<QGroupBox*>(name))
            box->setTitle(text);
        break;
    case T::EditLabel:
        // The row names the edit, not its label: "LabeledEditAdj" looks up "LabeledEditAdjLabel".
        if (auto* label = form->findChild<QLabel*>(name + QStringLiteral("Label")))
            label->setText(text);
        break;
    case T::Hint:
        if (auto* widget = form->findChild<QWidget*>(name))
            widget->setToolTip(text);
        break;
    }
}

void applyTexts(QWidget* formMain, QWidget* formOption, QWidget* formReport, bool japanese)
{
    for (const ControlText& row : Table) {
        // Whatever is neither Main nor Option counts as Report, so a further TextForm value needs
        // its own branch here.
        QWidget* form = row.form == F::Main ? formMain : row.form == F::Option ? formOption : formReport;
        if (form)
            setText(form, row, QString::fromUtf8(japanese ? row.japanese : row.english));
    }
}

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const ControlText> ControlTexts()
{
    return Table;
}

// All three keys must match, because menus share a name across forms and positions across menus.
// Main, "PopupMenu1" and 7 give "Exit(&Z)"; the same name and Report with 5 give an empty string.
QString DesignText(TextForm form, QStringView control, int item)
{
    for (const ControlText& row : Table) {
        if (row.form == form && row.item == item && control == QLatin1StringView(row.control))
            return QString::fromUtf8(row.english);
    }
    return {};
}

void ApplyJapaneseTexts(QWidget* formMain, QWidget* formOption, QWidget* formReport)
{
    applyTexts(formMain, formOption, formReport, true);
}

// Walks the same rows as the Japanese pass, so it replaces each text that pass has set.
void ApplyEnglishTexts(QWidget* formMain, QWidget* formOption, QWidget* formReport)
{
    applyTexts(formMain, formOption, formReport, false);
}

}  // namespace co2
