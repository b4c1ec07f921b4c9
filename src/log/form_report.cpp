#include "log/form_report.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace co2 {

TFormReport::TFormReport(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormReport"));
    setWindowTitle(QStringLiteral("Logging data"));
    resize(274, 197);
    setMinimumSize(290, 130);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setGeometry(0, 0, 274, 158);

    auto makeButton = [this](const char* name, const char* caption, int left) {
        auto* button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 164, 40, 25);
        return button;
    };
    ButtonCopy = makeButton("ButtonCopy", "Save", 8);
    ButtonClear = makeButton("ButtonClear", "Clear", 55);
    ButtonClose = makeButton("ButtonClose", "Close", 218);

    CheckBoxRAW = new QCheckBox(QStringLiteral("RAW"), this);
    CheckBoxRAW->setObjectName(QStringLiteral("CheckBoxRAW"));
    CheckBoxRAW->setGeometry(226, 165, 65, 17);
    CheckBoxRAW->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const char* caption : {"Thin out to 1/12 and save(&V)", "Thin out to 1/120 and save(&W)",
                                "Thin out to 1/360 and save(&X)", "Thin out to 1/720 and save(&Y)",
                                "Cancel(&Z)"})
        PopupMenu1->addAction(QString::fromUtf8(caption));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::hide);
}

}  // namespace co2
