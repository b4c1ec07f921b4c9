#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace co2 {

// Where the logging window and its dialogs go; the program knows the
// monitors and their work areas.
class ReportPlacement {
public:
    virtual ~ReportPlacement() = default;
    // The work area of the monitor that shows the main window.
    virtual QRect mainWindowWorkArea() const = 0;
    // The place for a window of the given outer size: centred over the outer
    // frame of `over` (as the window system has it now, see OuterFrame), then kept in the work area of over's monitor
    // (top, bottom, left, right, so the bottom and right edges win).
    virtual QPoint placeOver(const QWidget& over, const QSize& outerSize) const = 0;
};

// Asks for the name of a file to save. The program shows a real dialog;
// tests answer it and see what was proposed.
class SaveFileDialogService {
public:
    virtual ~SaveFileDialogService() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> askSaveFileName(QWidget& over, const QString& proposedPath,
                                                   const QStringList& filters) = 0;
};

// Qt's own save dialog (not the desktop's: only ours can be placed), opened
// centred over the window it belongs to and inside that monitor's work area.
// It never asks about overwriting: the caller does, in the program's words.
class QtSaveFileDialog final : public SaveFileDialogService {
public:
    explicit QtSaveFileDialog(const ReportPlacement& placement) : m_placement(placement) {}
    std::optional<QString> askSaveFileName(QWidget& over, const QString& proposedPath,
                                           const QStringList& filters) override;

private:
    const ReportPlacement& m_placement;
};

}  // namespace co2
