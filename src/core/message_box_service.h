#pragma once

#include <QString>

class QWidget;

namespace co2 {

enum class MessageKind { Warning, Error, Information, Confirmation };

// A set of buttons.
enum MessageButton : unsigned { ButtonOk = 1u, ButtonYes = 2u, ButtonNo = 4u };

// What a box returns: the pressed button, or closed by its close button.
enum MessageResult : int { ResultOk = 1, ResultClosed = 2, ResultYes = 6, ResultNo = 7 };

// The one way the program shows a message box. The GUI implements it with a
// real modal box; tests answer it and see what was asked.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                               int helpContext, QWidget* owner) = 0;
};

}  // namespace co2
