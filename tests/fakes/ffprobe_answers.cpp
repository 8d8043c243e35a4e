// Stands in for ffprobe where the real one cannot show a behaviour. For the file FILE named by its
// last argument it records its arguments, one per line, in FILE.args, then answers from files
// beside it: FILE.out to standard output, FILE.err to standard error, the number in FILE.status as
// its exit status (0 without it). With FILE.hang present it blocks until a signal ends it.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool read(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 2) {
        return 2;
    }
    const std::string file = args.back();
    {
        std::ofstream record(file + ".args", std::ios::binary | std::ios::trunc);
        for (std::size_t i = 1; i < args.size(); ++i) {
            record << args[i] << '\n';
        }
    }
    std::string content;
    if (read(file + ".hang", content)) {
        ::alarm(120); // a safety net for a test that fails to end us
        for (;;) {
            ::pause();
        }
    }
    if (read(file + ".out", content)) {
        std::cout << content << std::flush;
    }
    if (read(file + ".err", content)) {
        std::cerr << content << std::flush;
    }
    return read(file + ".status", content) ? std::atoi(content.c_str()) : 0;
}
