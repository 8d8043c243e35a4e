/*
 * Stages a started model with hand-made analysed records, so demonstration tests can run without
 * video files. The relative paths from names() become records in modelWithFiles(), and named()
 * finds one again by its file name.
 */
#include "tests/ui/demo/DemoFixture.h"

#include <fmt/format.h>

namespace demotest {

std::unique_ptr<AppModel> DemoTest::modelWithFiles(const std::vector<std::string>& relativePaths,
                                                   double duration) {
    auto model = startedModel();
    EXPECT_TRUE(model->tools().has_value()) << "ffmpeg and ffprobe are needed";
    model->setRootURL(root());
    std::vector<MutableFileItemPtr> items;
    for (const std::string& path : relativePaths) {
        modeltest::MediaShape shape;
        shape.path = (root() / path).string();
        shape.duration = duration;
        shape.audioLanguages = {"deu", "eng"};
        items.push_back(modeltest::analysedItem(root(), modeltest::media(shape)));
    }
    model->setItems(std::move(items));
    // Comes last, once the root and the complete item list are in place.
    model->recompute();
    return model;
}

std::vector<std::string> DemoTest::names(int count, const std::string& folder) {
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i) {
        // Padding to two digits makes names(3, "B") run from B/e01.mkv to B/e03.mkv, so text order
        // equals number order up to 99.
        result.push_back((folder.empty() ? "" : folder + "/") + fmt::format("e{:02}.mkv", i));
    }
    return result;
}

FileItemPtr DemoTest::named(const AppModel& model, const std::string& name) {
    // The first match wins when two folders hold the same name; no match gives null.
    for (const FileItemPtr& item : model.items()) {
        if (item->name() == name) {
            return item;
        }
    }
    return nullptr;
}

} // namespace demotest
