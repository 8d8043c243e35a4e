/*
 * Opens and scans a folder of three clips with the view already attached, then checks that rows
 * came in during the scan and that view and model end up alike.
 */
#include "tests/ui/TableViewFixture.h"

#include "ui/table/FileTableModel.h"

#include <QHeaderView>

#include <gtest/gtest.h>

using namespace tabletest;

TEST_F(TableViewTest, RowsAppearWhileTheScanRunsAndFolderRowsCarryTheirWholePath) {
    makeModel();
    makeView();
    int insertsWhileScanning = 0;
    // Connected before the scan starts, because inserts that came earlier would go uncounted.
    QObject::connect(&view->tableModel(), &QAbstractItemModel::rowsInserted, [&] {
        if (model->activity().is(AppModel::Activity::Kind::scanning)) {
            ++insertsWhileScanning;
        }
    });
    const auto folder = folderOfClips({"plain.mkv", "Serie/Staffel 1/tracks.mkv", "Serie/hdr.mkv"});
    openAndScan(folder);

    EXPECT_GT(insertsWhileScanning, 0);
    EXPECT_EQ(viewRows(), modelRows());
    std::vector<std::string> names;
    for (int row = 0; row < view->tableModel().rowCount(); ++row) {
        names.push_back(view->tableModel().index(row, 1).data().toString().toStdString());
    }
    // rowCount() without a parent counts top-level rows, so "Serie/Staffel 1" stands beside
    // "Serie", not inside it.
    EXPECT_EQ(names, (std::vector<std::string>{"Filme", "Serie", "Serie/Staffel 1"}));
    EXPECT_TRUE(view->rootIsDecorated());
    EXPECT_EQ(view->header()->sectionSize(0), 62);
}
