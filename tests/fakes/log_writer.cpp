// Appends numbered entries to the application log and exits without flushing, so that a test can
// check entries from several processes and the flush at exit. Arguments: tag, count, payload size.
#include "engine/media/Log.h"
#include "platform/Numbers.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string tag = argv[1];
    const auto count = platform::parseInt(argv[2]);
    const auto size = platform::parseInt(argv[3]);
    if (!count || !size) {
        return 2;
    }
    const std::string payload(static_cast<std::size_t>(*size), 'x');
    for (std::int64_t i = 0; i < *count; ++i) {
        Log::write(tag + " " + std::to_string(i) + " " + payload);
    }
    return 0; // queued entries are written by the exit handler
}
