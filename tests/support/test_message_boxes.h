#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "core/message_box_service.h"

namespace co2::test {

// Records every box the program asks for and answers it without showing it.
class TestMessageBoxes final : public MessageBoxService {
public:
    struct Shown {
        QString text;
        MessageKind kind;
        unsigned buttons;
        QWidget* owner;
    };

    int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int,
                       QWidget* owner) override
    {
        shown.push_back({text, kind, buttons, owner});
        if (whileShowing)
            whileShowing();  // e.g. events that arrive while a modal box is open
        if (answers.empty())
            return (buttons & ButtonOk) ? ResultOk : ResultNo;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Shown> shown;
    std::deque<int> answers;
    std::function<void()> whileShowing;
};

}  // namespace co2::test
