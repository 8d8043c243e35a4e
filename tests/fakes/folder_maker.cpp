// Makes output folders the way a job does, each recorded as made by this program, so that a test can
// run two instances at once.
//   folder_maker <folder>...
// The record lies where the XDG variables of the environment say.
#include "engine/publish/CreatedFolders.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            CreatedFolders::create(argv[i]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
