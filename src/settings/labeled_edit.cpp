#include "settings/labeled_edit.h"

#include <QLabel>

namespace co2 {

LabeledEdit::LabeledEdit(const QString& name, const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent))
{
    setObjectName(name);
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setBuddy(this);
    // The label may stretch over neighbouring controls; it must not take their clicks.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LabeledEdit::placeAt(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    // The label takes all the room to the left, right-aligned, so a longer
    // (translated) text still fits.
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setGeometry(0, top, qMax(0, left - 3), height);
}

}  // namespace co2
