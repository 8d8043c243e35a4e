/*
 * Renders a filled table and one detail sheet to images, checks them and saves them as PNG files.
 * The model is first put into mixed states, so that one picture holds done, running, failed,
 * excluded and selected rows. The checks are coarse, a minimum size and a minimum number of
 * colours, and no reference picture is compared.
 */
#include "tests/ui/TableViewFixture.h"

#include "ui/detail/FileDetailSheet.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>
#include <set>

using namespace tabletest;
using uitest::Movie;
using uitest::settle;

namespace {

const std::filesystem::path root = "/Medien/Filme";

// Distinct colours in the picture: a blank (or single-coloured) render has one or two.
std::size_t colours(const QImage& image) {
    // Reads every second pixel in both directions, about a quarter of the image, so the result is
    // a lower bound on the real number of colours.
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            seen.insert(image.pixel(x, y));
        }
    }
    return seen.size();
}

std::filesystem::path snapshotPath(const std::string& name) {
    // An existing directory is no error here; a directory that cannot be created throws and fails
    // the test.
    std::filesystem::create_directories(QUORRIN_SNAPSHOT_DIR);
    return std::filesystem::path(QUORRIN_SNAPSHOT_DIR) / name;
}

} // namespace

TEST_F(TableViewTest, SnapshotsOfTheTableAndOfADetailSheet) {
    makeModel();
    addMovies(root, {
                        {"Film.mkv", 4'000'000'000, 7200, {"deu", "eng"}},
                        {"Serie/Staffel 1/Folge 1.mkv", 900'000'000, 2400, {"deu", "eng", "fra"}},
                        {"Serie/Staffel 1/Folge 2.mkv", 800'000'000, 2500, {"deu", "eng"}, "dts"},
                        {"Serie/Staffel 1/Folge 3.mkv", 700'000'000, 2300, {"deu"}},
                        {"Serie/Staffel 1/Folge 4.mkv", 650'000'000, 2300, {"und"}, "aac", "hevc"},
                    });
    makeView();
    // The empty path names the root folder's own row. Both folders have to be open for their files
    // to show in the picture.
    model->setExpandedFolders({model->folderID(""), model->folderID("Serie/Staffel 1")});
    model->setFileStatus(itemNamed("Folge 1.mkv")->id(), JobStatus::done(900'000'000, 420'000'000));
    model->setFileStatus(itemNamed("Folge 2.mkv")->id(), JobStatus::running(0.42));
    model->setFileFps(itemNamed("Folge 2.mkv")->id(), 61.5);
    model->setFileStatus(itemNamed("Folge 3.mkv")->id(), JobStatus::failed("ffmpeg brach ab: Invalid data found"));
    model->setIncluded({itemNamed("Folge 4.mkv")->id()}, false);
    model->setSelection({itemNamed("Film.mkv")->id()});
    settle();

    const QImage table = view->grab().toImage();
    EXPECT_GE(table.width(), 1000);
    EXPECT_GE(table.height(), 300);
    EXPECT_GT(colours(table), 50u);
    EXPECT_TRUE(table.save(QString::fromStdString(snapshotPath("table.png").string())));

    // Built directly on the model and the fixture's observer, without going through the view, so
    // the table's own sheet handling plays no part here.
    FileDetailSheet sheet(*model, itemNamed("Folge 1.mkv"), *observer, {});
    sheet.show();
    settle();
    const QImage details = sheet.grab().toImage();
    EXPECT_GE(details.width(), 820);
    EXPECT_GE(details.height(), 150);
    EXPECT_GT(colours(details), 20u);
    EXPECT_TRUE(details.save(QString::fromStdString(snapshotPath("detail-sheet.png").string())));
}
