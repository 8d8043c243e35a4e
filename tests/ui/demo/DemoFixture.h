#pragma once

#include "model/AppModel.h"
#include "tests/model/ModelFakes.h"
#include "ui/demo/DemoScreens.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Qt is not built for ThreadSanitizer: once widgets are drawn, its own threads and atomics make the
// sanitizer report races everywhere after. The views run on the main thread only; their tests run in
// the other builds.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WIDGETS_UNDER_THREAD_SANITIZER() \
    GTEST_SKIP() << "widgets are not drawn under ThreadSanitizer (Qt is not built for it)"
#else
#define SKIP_WIDGETS_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

namespace demotest {

// Records what the demonstration hooks asked of the windows, one line per call.
class RecordingScreens final : public DemoScreens {
public:
    void renderSettings(AppModel&, const std::string& path) override { calls.push_back("settings " + path); }
    void renderDetails(AppModel&, const FileItemPtr& item, const std::string& path) override {
        calls.push_back("details " + item->name() + " " + path);
    }
    void captureLargestWindow(const std::string& path) override { calls.push_back("window " + path); }
    void resizeWidestWindow(double width, double height) override {
        calls.push_back("resize " + std::to_string(static_cast<int>(width)) + "x" +
                        std::to_string(static_cast<int>(height)));
    }
    void useDarkAppearance() override { calls.push_back("dark"); }
    void activateWidestWindow() override { calls.push_back("activate"); }

    std::vector<std::string> calls;
};

// A started headless model (real tools) whose folder "/Filme" holds analysed records made by hand:
// nothing on disk is read or written by staging them.
class DemoTest : public modeltest::ModelTest {
protected:
    // One record per relative path, each an H.264 file of `duration` seconds that would be re-encoded.
    std::unique_ptr<AppModel> modelWithFiles(const std::vector<std::string>& relativePaths,
                                             double duration = 100);
    // "e01.mkv" … as many as asked.
    static std::vector<std::string> names(int count, const std::string& folder = "");
    // The record of that name.
    static FileItemPtr named(const AppModel& model, const std::string& name);

    // "Filme" in the test's own temporary folder: a conversion started on the records writes nowhere else.
    std::filesystem::path root() const { return root_.path() / "Filme"; }
};

} // namespace demotest
