#pragma once

#include <QLineEdit>

class QLabel;

namespace co2 {

// A text field with its label on the left. The label is a sibling QLabel
// named after the field with "Label" appended, so that texts can be found
// and replaced by name.
class LabeledEdit final : public QLineEdit {
    Q_OBJECT
public:
    LabeledEdit(const QString& name, const QString& labelText, QWidget* parent);
    QLabel* label() const { return m_label; }
    // Places the field; the label ends 3 pixels left of it.
    void placeAt(int left, int top, int width, int height);

private:
    QLabel* m_label;
};

}  // namespace co2
