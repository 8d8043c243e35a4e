// Stands in for ffprobe in the benchmarks that scan large generated trees: for any file it prints
// the answer for a 45-minute 1080p H.264 film with a German and an English AC-3 track, after the
// milliseconds in QUORRIN_PROBE_MS (default 30: about what ffprobe takes for a file on a disk), so that
// the window sees the answers arrive at the pace of a real scan.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main() {
    const char* delay = std::getenv("QUORRIN_PROBE_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 30));
    std::fputs(R"({
  "streams": [
    {"index": 0, "codec_name": "h264", "codec_type": "video", "profile": "High", "width": 1920,
     "height": 1080, "pix_fmt": "yuv420p", "field_order": "progressive", "r_frame_rate": "25/1",
     "avg_frame_rate": "25/1", "bit_rate": "4000000", "disposition": {"default": 1}},
    {"index": 1, "codec_name": "ac3", "codec_type": "audio", "channels": 6, "sample_rate": "48000",
     "bit_rate": "448000", "disposition": {"default": 1}, "tags": {"language": "ger"}},
    {"index": 2, "codec_name": "ac3", "codec_type": "audio", "channels": 6, "sample_rate": "48000",
     "bit_rate": "448000", "disposition": {"default": 0}, "tags": {"language": "eng"}}
  ],
  "format": {"format_name": "matroska,webm", "duration": "2700.000000", "size": "1500000000",
             "bit_rate": "4444444"}
}
)",
               stdout);
    return 0;
}
