#include "log/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QShowEvent>
#include <functional>

namespace co2 {

namespace {

class PlacedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    std::function<void(QWidget*)> place;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The size is final here and the window not yet mapped: the moment
        // to place it before anyone sees it somewhere else.
        QFileDialog::showEvent(event);
        if (place && !event->spontaneous())
            place(this);
    }
};

// The outer size of a dialog about to be mapped. Its frame exists only once
// the window manager has decorated it, so the owner's decoration stands in.
QSize outerSize(const QWidget* dialog, const QWidget* owner)
{
    QSize size = dialog->frameGeometry().size();
    if (size == dialog->size())
        size += owner->frameGeometry().size() - owner->geometry().size();
    return size;
}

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
    dialog->place = [owner, &placement](QWidget* shown) {
        shown->move(placement.placeOver(*owner, outerSize(shown, owner)));
    };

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
