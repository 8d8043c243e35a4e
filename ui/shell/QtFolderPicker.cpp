#include "ui/shell/QtFolderPicker.h"

#include <QFileDialog>

std::optional<std::filesystem::path> QtFolderPicker::chooseFolder(const Request& request) {
    QFileDialog dialog(window_, QString::fromStdString(request.message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    if (request.startFolder) {
        dialog.setDirectory(QString::fromStdString(request.startFolder->string()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}
