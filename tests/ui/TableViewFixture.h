#pragma once

#include "tests/ui/UiFixture.h"
#include "ui/table/FileTableView.h"

#include <QAbstractItemModelTester>

#include <memory>
#include <string>
#include <vector>

// The file table on a real model, shown under the offscreen platform, with the item model checked by
// Qt's model tester throughout and the revealed files recorded.
namespace tabletest {

class TableViewTest : public uitest::UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The view over the model made by makeModel(), shown at a size that fits every column.
    FileTableView& makeView();
    // The ids of the view's rows, folder rows followed by their files ("  " before a file of a folder).
    std::vector<std::string> viewRows() const;
    // The same read from the model's rows.
    std::vector<std::string> modelRows() const;
    // The row of an id, in `column`.
    QModelIndex indexOf(const RowID& id, int column = 0) const;
    QPoint centreOf(const QModelIndex& index) const;
    FileItemPtr itemNamed(const std::string& name) const;

    std::unique_ptr<FileTableView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::vector<std::filesystem::path>> revealed;
};

// The model tester's complaints since the last call.
std::vector<std::string> takeTesterFailures();

} // namespace tabletest
