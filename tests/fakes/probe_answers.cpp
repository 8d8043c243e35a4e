// Stands in for ffmpeg's capability probes. Installed (copied) as ".../ffmpeg", a call such as
// "ffmpeg -hide_banner -encoders" writes the file ".../ffmpeg.encoders" to standard output and
// exits 0; without that file it writes nothing and exits 1. It always writes every probe word to
// standard error, which must not count.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    std::fputs("libx265 libsvtav1 libvmaf\n", stderr);
    if (args.size() < 2) {
        return 1;
    }
    std::string what = args.back();
    while (!what.empty() && what.front() == '-') {
        what.erase(0, 1);
    }
    std::ifstream answer(args.front() + "." + what, std::ios::binary);
    if (!answer) {
        return 1;
    }
    std::ostringstream text;
    text << answer.rdbuf();
    std::cout << text.str();
    return 0;
}
