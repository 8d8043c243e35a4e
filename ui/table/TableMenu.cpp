/*
 * Builds the context menu as plain data and carries out a chosen entry on the model, both for the
 * same set of row ids. The entry list fixes texts and enabled states; running an action turns it
 * into model calls, except that file paths go to the caller's callback to be shown. The details
 * entry and the double-click on a file meet in showDetails, which gets its file from
 * detailsTarget.
 */
#include "ui/table/TableMenu.h"

namespace TableMenu {

std::vector<Entry> entries(const AppModel& model, const RowIDs& rows) {
    // The size test comes first because begin() of an empty set must not be dereferenced.
    const bool oneFile = rows.size() == 1 && !model.isFolder(*rows.begin());
    std::vector<Entry> list{
        {Action::details, "Details", oneFile},
        {Action::reveal, "Im Dateimanager zeigen"},
        {Action::separator, {}},
        {Action::include, "Anhaken"},
        {Action::exclude, "Haken entfernen"},
        {Action::separator, {}},
        {Action::includeAll, "Alle anhaken"},
        {Action::excludeAll, "Alle Haken entfernen"},
    };
    if (model.hasSubfolders()) {
        list.push_back({Action::separator, {}});
        list.push_back({Action::expandAll, "Alle Ordner aufklappen"});
        list.push_back({Action::collapseAll, "Alle Ordner zuklappen"});
    }
    list.push_back({Action::separator, {}});
    // Disabled while the model is busy; run does not test this again, so the caller has to honour
    // the enabled flag.
    list.push_back({Action::sample, "Genau schätzen (nur diese)", !model.isBusy()});
    return list;
}

namespace {

RowIDs allFileIDs(const AppModel& model) {
    RowIDs ids;
    for (const auto& item : model.items()) {
        ids.insert(item->id());
    }
    return ids;
}

} // namespace

void run(AppModel& model, Action action, const RowIDs& rows, const Reveal& reveal) {
    switch (action) {
    case Action::details:
        showDetails(model, rows);
        break;
    case Action::reveal:
        reveal(revealedFiles(model, rows));
        break;
    case Action::include:
    case Action::exclude:
        model.setIncluded(rows, action == Action::include);
        break;
    case Action::includeAll:
    case Action::excludeAll:
        // Covers the model's whole item list; the rows passed in play no part here.
        model.setIncluded(allFileIDs(model), action == Action::includeAll);
        break;
    case Action::expandAll: {
        std::set<FolderID> folders;
        for (const auto& node : model.tableNodes()) {
            if (const FolderID* folder = node.id.folder()) {
                folders.insert(*folder);
            }
        }
        model.setExpandedFolders(std::move(folders));
        break;
    }
    case Action::collapseAll:
        model.setExpandedFolders({});
        break;
    case Action::sample:
        model.startSampling(std::nullopt, rows);
        break;
    case Action::separator:
        break;
    }
}

FileItemPtr detailsTarget(const AppModel& model, const RowIDs& rows) {
    // An empty set, several rows or a row without a file id all give null.
    if (rows.size() != 1 || !rows.begin()->file()) {
        return nullptr;
    }
    return model.item(*rows.begin()->file());
}

void primaryAction(AppModel& model, const RowIDs& rows) {
    // A folder row ends in this branch even without a folder id, so it never falls through to
    // showDetails, which would set the detail item to null.
    if (rows.size() == 1 && model.isFolder(*rows.begin())) {
        if (const FolderID* folder = rows.begin()->folder()) {
            model.toggleFolder(*folder);
        }
        return;
    }
    showDetails(model, rows);
}

// An empty or larger set leaves the current detail item untouched.
void showDetails(AppModel& model, const RowIDs& rows) {
    if (rows.size() == 1) {
        model.setDetailItem(detailsTarget(model, rows));
    }
}

std::vector<std::filesystem::path> revealedFiles(const AppModel& model, const RowIDs& rows) {
    // The set only answers membership; walking the model's items gives the result their order
    // instead of the order of the ids.
    const std::set<FileID> ids = model.fileIDs(rows);
    std::vector<std::filesystem::path> files;
    for (const auto& item : model.items()) {
        if (ids.count(item->id())) {
            files.push_back(item->url());
        }
    }
    return files;
}

} // namespace TableMenu
