#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace co2 {

enum class MessageKind { Warning, Error, Information, Confirmation };

// A set of buttons.
enum MessageButton : unsigned { ButtonOk = 1u, ButtonYes = 2u, ButtonNo = 4u };

// What a box returns: the pressed button, or closed by its close button.
enum MessageResult : int { ResultOk = 1, ResultClosed = 2, ResultYes = 6, ResultNo = 7 };

// A box shown without waiting for its answer. Destroying this closes the box
// if it still shows; its answer is then never reported.
class OpenedMessageBox {
public:
    virtual ~OpenedMessageBox() = default;
};

// The one way the program shows a message box. The GUI implements it with a
// real modal box; tests answer it and see what was asked.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int helpContext,
                               QWidget* owner) = 0;

    // Shows a box and returns at once, so the program goes on (reopening a
    // lost sensor, say) while the user has not yet answered. `finished` gets
    // the answer, as ShowMessageBox returns it, when the user ends the box.
    // This default shows the box as ShowMessageBox does and reports at once.
    virtual std::unique_ptr<OpenedMessageBox> OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                                             int helpContext, QWidget* owner,
                                                             std::function<void(int)> finished)
    {
        const int result = ShowMessageBox(text, kind, buttons, helpContext, owner);
        if (finished)
            finished(result);
        return nullptr;
    }

    // Readings flow again: what was said about the input is old news.
    virtual void readingsFlow() {}
};

}  // namespace co2
