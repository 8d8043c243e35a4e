/*
 * Renames a record by casting its shared pointer to a writable one.
 */
#include "model/FileItem.h"

void rename(const FileItemPtr& item) {
    std::const_pointer_cast<FileItem>(item)->setUrl("/Filme/b.mkv");
}
