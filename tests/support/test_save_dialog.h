#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "log/save_file_dialog.h"

namespace co2::test {

// Records what the save dialog was asked to propose and answers with the
// next queued choice; nothing queued means the user cancelled.
class TestSaveDialog final : public SaveFileDialogService {
public:
    std::optional<QString> askSaveFileName(QWidget& over, const QString& proposedPath,
                                           const QStringList& filters) override
    {
        asked.push_back({&over, proposedPath, filters});
        if (choices.empty())
            return std::nullopt;
        std::optional<QString> choice = choices.front();
        choices.pop_front();
        return choice;
    }

    struct Asked {
        QWidget* over;
        QString proposedPath;
        QStringList filters;
    };
    std::vector<Asked> asked;
    std::deque<std::optional<QString>> choices;
};

// A fixed answer for where windows go.
class TestPlacement final : public ReportPlacement {
public:
    QRect mainWindowWorkArea() const override { return workArea; }
    QPoint placeOver(const QWidget&, const QSize& outerSize) const override
    {
        lastSize = outerSize;
        return place;
    }

    QRect workArea{0, 0, 1920, 1040};
    QPoint place{100, 100};
    mutable QSize lastSize;
};

}  // namespace co2::test
