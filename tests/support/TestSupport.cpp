/*
 * Provides tests with throwaway folders, small file helpers and application paths of their own.
 * IsolatedPathsTest builds on TempDir: SetUp swaps the current AppPaths for a set below root_, and
 * TearDown puts the saved set back before root_ is deleted with the fixture. A subclass with its
 * own SetUp or TearDown has to call these as well.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorrin-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Every step reports through an error code, since an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are left out because changing permissions follows them and would reach a target
        // outside this folder. The rights are added before the iterator moves on, which is when it
        // enters the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    // The walk yields only what lies below the folder, so the folder itself needs its own call.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string readFile(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order is whatever the file system gives; sort before comparing with a fixed list.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

std::filesystem::path clipsDir() { return QUORRIN_CLIPS_DIR; }
std::filesystem::path fakesDir() { return QUORRIN_FAKES_DIR; }
std::filesystem::path sourceDir() { return QUORRIN_SOURCE_DIR; }

void IsolatedPathsTest::SetUp() {
    saved_ = platform::AppPaths::current();
    paths_ = platform::AppPaths::under(root_.path());
    // The folders exist before the paths become current, so code under test can write to them at
    // once.
    for (const auto& dir : {paths_.home, paths_.dataHome, paths_.configHome, paths_.cacheHome, paths_.stateHome,
                            paths_.runtimeDir, paths_.tempDir}) {
        std::filesystem::create_directories(dir);
    }
    platform::AppPaths::setCurrent(paths_);
}

void IsolatedPathsTest::TearDown() { platform::AppPaths::setCurrent(saved_); }

} // namespace testsupport
