#include "ui/shell/QtFolderPicker.h"

#include <QDir>
#include <QFileDialog>

std::optional<std::filesystem::path> QtFolderPicker::chooseFolder(const Request& request) {
    QFileDialog dialog(window_, QString::fromStdString(request.message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    // Without a last folder the dialog starts in the home folder, as the desktop's own dialogs do,
    // never in the program's working directory.
    dialog.setDirectory(request.startFolder ? QString::fromStdString(request.startFolder->string())
                                            : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}
