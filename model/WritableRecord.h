#pragma once

#include "model/FileItem.h"

// Readers get the model's records read-only; the model's own operations write to them. Every record of
// the model came in writable through AppModel::setItems(), so an operation may take write access back.
// Included by the model's own sources only.
inline MutableFileItemPtr writable(const FileItemPtr& item) {
    return std::const_pointer_cast<FileItem>(item);
}
