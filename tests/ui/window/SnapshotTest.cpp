// The whole window rendered off screen with a scanned folder of real clips.
#include "tests/ui/UiFixture.h"
#include "ui/shell/AppDelegate.h"
#include "ui/window/MainWindow.h"

#include <QImage>
#include <QPixmap>

#include <set>

namespace uitest {
namespace {

class SnapshotTest : public UiTest {};

TEST_F(SnapshotTest, WindowWithAnAnalysedFolderRendersToAPng) {
    // Set ahead of makeModel(), so the flag is in place when the model is built.
    realTools = true;
    makeModel();
    openAndScan(folderOfClips({"plain.mkv", "tracks.mkv", "Staffel 1/hdr.mkv", "not-a-video.mkv"}));
    model->setMessage("Hinweis: <b>fett</b> bleibt Text.");
    AppDelegate delegate([] {});
    MainWindow window(*observer, delegate, desktop, [] {});
    window.show();
    settle();

    const QPixmap shot = window.grab();
    // The window is not resized in this test, so this pins the size it starts with.
    EXPECT_EQ(shot.size(), QSize(1440, 900));
    std::filesystem::create_directories(QUORRIN_SNAPSHOT_DIR);
    const std::string file = std::string(QUORRIN_SNAPSHOT_DIR) + "/main-window.png";
    // Stops here on failure, since the checks below read the picture back from the file.
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG"));

    const QImage image(QString::fromStdString(file));
    ASSERT_EQ(image.size(), QSize(1440, 900));
    // Not blank: text and symbols give many colours.
    std::set<QRgb> colours;
    // Every third pixel both ways gives 480 × 300 samples, plenty to tell a drawn window from an
    // empty one.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 50u);
}

} // namespace
} // namespace uitest
