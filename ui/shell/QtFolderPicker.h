/*
 * Connects the model's folder choice to Qt, with the dialog's parent window set separately from
 * each request.
 */
#pragma once

#include "model/FolderPicker.h"

#include <QPointer>
#include <QWidget>

// The folder dialog of the desktop.
class QtFolderPicker final : public FolderPicker {
public:
    void setParentWindow(QWidget* window) { window_ = window; }
    std::optional<std::filesystem::path> chooseFolder(const Request& request) override;

private:
    // Turns null by itself when the window is destroyed, so no dangling parent is kept.
    QPointer<QWidget> window_;
};
