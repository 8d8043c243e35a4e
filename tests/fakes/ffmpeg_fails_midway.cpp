// Stands in for ffmpeg and fails half-way: writes a few bytes to its output (the last argument), as
// an encode that broke off would leave, reports an error and ends with status 1.
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc > 1) {
        std::ofstream(argv[argc - 1], std::ios::binary) << "angefangen";
    }
    std::fputs("Error while encoding: the stand-in always fails\n", stderr);
    return 1;
}
