#pragma once

#include <QString>
#include <QtCore/qglobal.h>

class QWidget;
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/message_box_service.h"

namespace co2::test {

// Records every box the program asks for and answers it without showing it.
// A box the program opens without waiting stays open until the test answers
// it or the program closes it.
class TestMessageBoxes final : public MessageBoxService {
public:
    struct Shown {
        QString text;
        MessageKind kind;
        unsigned buttons;
        QWidget* owner;
    };

    // One box opened without waiting.
    struct Opened {
        std::size_t shownIndex = 0;
        std::function<void(int)> finished;
        bool showing = true;
        bool closedByProgram = false;
    };

    int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int, QWidget* owner) override
    {
        shown.push_back({text, kind, buttons, owner});
        // e.g. events that arrive while a modal box is open; a copy runs, so
        // that it may clear or replace itself
        if (const std::function<void()> run = whileShowing)
            run();
        if (answers.empty())
            return (buttons & ButtonOk) ? ResultOk : ResultNo;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::unique_ptr<OpenedMessageBox> OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons, int,
                                                     QWidget* owner, std::function<void(int)> finished) override
    {
        shown.push_back({text, kind, buttons, owner});
        if (whileOpening)
            whileOpening();  // e.g. a failure while the box is built
        auto box = std::make_shared<Opened>();
        box->shownIndex = shown.size() - 1;
        box->finished = std::move(finished);
        opened.push_back(box);
        return std::make_unique<Holder>(box);
    }

    // Answers every box that is still open, as a user coming back would.
    void answerOpenBoxes(int result = ResultOk)
    {
        const auto snapshot = opened;  // an answer may open the next box
        for (const auto& box : snapshot) {
            if (!box->showing)
                continue;
            box->showing = false;
            const auto finished = box->finished;
            if (finished)
                finished(result);
        }
    }

    int openBoxes() const
    {
        return int(std::count_if(opened.begin(), opened.end(), [](const auto& b) { return b->showing; }));
    }

    std::vector<Shown> shown;
    std::vector<std::shared_ptr<Opened>> opened;
    std::deque<int> answers;
    // Runs inside a box that waits, as a modal box's nested event loop would;
    // a box that does not wait never calls it.
    std::function<void()> whileShowing;
    std::function<void()> whileOpening;

private:
    class Holder final : public OpenedMessageBox {
    public:
        explicit Holder(std::shared_ptr<Opened> box) : m_box(std::move(box)) {}
        ~Holder() override
        {
            if (m_box->showing) {
                m_box->showing = false;
                m_box->closedByProgram = true;
            }
        }

    private:
        std::shared_ptr<Opened> m_box;
    };
};

}  // namespace co2::test
