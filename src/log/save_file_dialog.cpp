#include "log/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QShowEvent>
#include <functional>

#include "log/framed_placement.h"

namespace co2 {

namespace {

class PlacedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    FramedPlacement* placement = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The size is final here and the window not yet mapped: the moment
        // to place it before anyone sees it somewhere else.
        QFileDialog::showEvent(event);
        if (placement && !event->spontaneous())
            placement->placeBeforeMap();
    }
};

}  // namespace

std::optional<QString> QtSaveFileDialog::askSaveFileName(QWidget& over, const QString& proposedPath,
                                                         const QStringList& filters)
{
    QWidget* owner = over.window();
    QPointer<PlacedFileDialog> dialog = new PlacedFileDialog(owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    const QFileInfo proposed(proposedPath);
    if (!proposed.path().isEmpty() && proposed.dir().exists())
        dialog->setDirectory(proposed.path());
    dialog->selectFile(proposed.fileName());
    const ReportPlacement& placement = m_placement;
    const QPointer<QWidget> ownerAlive = owner;
    dialog->placement = new FramedPlacement(*dialog, owner, [ownerAlive, &placement](const QSize& outer) {
        // The dialog goes with its owner: no place is asked for after that.
        return ownerAlive ? placement.placeOver(*ownerAlive, outer) : QPoint();
    });

    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;  // the owner went while the dialog was open
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    return chosen;
}

}  // namespace co2
