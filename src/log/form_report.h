#pragma once

#include <QWidget>

class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace co2 {

// The logging window: created hidden at start, shown from the main
// window's menu; closing it only hides it.
class TFormReport final : public QWidget {
    Q_OBJECT
public:
    explicit TFormReport(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonClose = nullptr;
    QCheckBox* CheckBoxRAW = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

}  // namespace co2
