#pragma once

#include <QString>
#include <QStringView>
#include <span>

class QWidget;

namespace co2 {

enum class TextForm { Main, Option, Report };

// What of a control a text is for, and how the control is found by its
// object name inside its form.
enum class TextTarget {
    MenuItem,   // action number `item` of the QMenu named `control`
    Button,     // text of the QAbstractButton (check box, push button)
    GroupBox,   // title of the QGroupBox, leading and trailing blanks kept
    EditLabel,  // the QLabel named `control` + "Label" beside a labelled edit
    Hint,       // tool tip of the widget
};

struct ControlText {
    TextForm form;
    TextTarget target;
    const char* control;
    int item;  // menu position; -1 for every other target
    const char* english;
    const char* japanese;
};

// Every control text that has a Japanese version, in the order applied.
std::span<const ControlText> ControlTexts();

// The English text a form gives a control at creation; empty when the table
// has none for it.
QString DesignText(TextForm form, QStringView control, int item = -1);

// Sets the Japanese texts. Controls a form does not have are skipped, and a
// null form is skipped whole. Nothing sets the English texts back.
void ApplyJapaneseTexts(QWidget* formMain, QWidget* formOption, QWidget* formReport);

// Sets the English texts: for forms at creation.
void ApplyEnglishTexts(QWidget* formMain, QWidget* formOption, QWidget* formReport);

}  // namespace co2
