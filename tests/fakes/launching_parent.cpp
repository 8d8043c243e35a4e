// Stands in for the application: launches `childtool hang` through ChildProcess from a worker
// thread, as a conversion job does, prints the child's pid on a line, and then waits to be killed.
//   launching_parent CHILDTOOL
#include "platform/ChildProcess.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launching_parent CHILDTOOL\n");
        return 64;
    }
    std::thread job([tool = std::string(argv[1])] {
        platform::ChildProcess::Options options;
        options.executable = tool;
        options.arguments = {"hang"};
        platform::ChildProcess child(std::move(options));
        std::printf("%d\n", static_cast<int>(child.pid()));
        std::fflush(stdout);
        child.wait();
    });
    job.join();
    return 0;
}
