#pragma once

#include "model/AppModel.h"
#include "ui/shell/ModelObserver.h"
#include "ui/table/TableMenu.h"

#include <QDialog>

class QVBoxLayout;

// What the system knows and has decided about one file, in a window-modal sheet over the main
// window: its streams with their decisions, the sizes before and after, the measurement, the notes
// and a conversion's error. It changes nothing in the model and follows every change of its file.
class FileDetailSheet final : public QDialog {
    Q_OBJECT
public:
    FileDetailSheet(AppModel& model, FileItemPtr item, ModelObserver& observer, TableMenu::Reveal reveal,
                    QWidget* parent = nullptr);

    const FileItemPtr& item() const { return item_; }
    // Builds the content anew from the file and the settings.
    void refresh();

private:
    QWidget* buildDetails();
    QWidget* buildStreams(const MediaInfo& info, const Plan& plan);
    QWidget* buildSizes(const MediaInfo& info, const Plan& plan, const SizeEstimate& estimate);

    AppModel& model_;
    FileItemPtr item_;
    TableMenu::Reveal reveal_;
    QVBoxLayout* layout_;
    QWidget* details_ = nullptr;
    bool rebuildPending_ = false;
};
