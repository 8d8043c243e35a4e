/*
 * Scores an encoded sample by running ffmpeg's libvmaf filter and reading the mean from the JSON
 * log it writes. vmaf names the log, vmafArguments builds the command around the graph from
 * vmafFilterGraph, and meanFromLog reads the file once ffmpeg has ended with status 0. The log
 * path travels inside the graph text, which is why it passes through filterGraphOptionValue. Input
 * order matters throughout: the sample is input 0 and the source input 1.
 */
#include "engine/sample/SamplerVmaf.h"

#include "engine/plan/CommandBuilder.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/convert/TemporaryFile.h"
#include "engine/tools/ToolError.h"
#include "platform/Uuid.h"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <thread>

namespace Sampler {
namespace {

// One level of the filter syntax: backslash before every character that level treats specially,
// and before blanks, which it would trim at either end.
std::string escaped(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (special.find(c) != std::string_view::npos || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string joined(const std::vector<std::string>& filters) {
    return fmt::format("{}", fmt::join(filters, ","));
}

// The cores this process may run on.
int activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the kernel's CPU mask is larger than cpu_set_t; the hardware count then
    // stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    // hardware_concurrency may return 0 when the count is unknown, but the filter should get at
    // least one thread.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The last `count` characters (code points, so that no UTF-8 sequence is cut) of `text`, without
// the line break that usually ends it.
std::string tail(std::string_view text, std::size_t count) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count;) {
        --start;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the walk
        // backwards stops only on the first byte of a character. For "ü!" a count of 1 gives "!",
        // and 2 gives all three bytes.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            ++seen;
        }
    }
    return std::string(text.substr(start));
}

std::optional<double> meanFromLog(const std::filesystem::path& logPath) {
    std::ifstream in(logPath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The log is read completely before parsing, so a read error yields no value instead of a
    // parse error on half a text.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    const auto document = nlohmann::json::parse(text); // a parse error passes through
    // "pooled_metrics" -> "vmaf" -> "mean"; any other shape counts as a failed comparison.
    const nlohmann::json* node = &document;
    // Descends one key per round; node points into document, which therefore has to outlive the
    // loop.
    for (const char* key : {"pooled_metrics", "vmaf", "mean"}) {
        if (!node->is_object() || !node->contains(key)) {
            return std::nullopt;
        }
        node = &node->at(key);
    }
    if (!node->is_number()) {
        return std::nullopt;
    }
    const double value = node->get<double>();
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string filterGraphOptionValue(std::string_view value) {
    // The inner call serves the option parser, the outer one the graph parser, which is undone
    // first. "a:b" becomes "a\:b" and then "a\\:b"; swapping the two would leave the wrong
    // characters escaped.
    return escaped(escaped(value, "\\':"), "\\'[],;");
}

std::string vmafFilterGraph(const MediaInfo& info, const Plan& plan, const std::filesystem::path& logPath,
                            int threads) {
    const int width = info.video ? info.video->width : 0;
    const int height = info.video ? info.video->height : 0;
    std::vector<std::string> encoded;
    if (plan.scales) {
        // libvmaf needs both pictures in the same size, so the sample is brought to the source's
        // size and not the reverse.
        encoded.push_back(fmt::format("scale={}:{}:flags=bicubic", width, height));
    }
    encoded.insert(encoded.end(), {"format=yuv420p", "setpts=PTS-STARTPTS"});
    std::vector<std::string> source;
    if (plan.deinterlace) {
        source.emplace_back(Plan::deinterlaceFilter);
    }
    // Both chains restart their timestamps at 0, because frames are paired by time and the source
    // stretch comes from the middle of the file.
    source.insert(source.end(), {"format=yuv420p", "setpts=PTS-STARTPTS"});
    // Widened before multiplying, so that large dimensions do not overflow int. 1920 x 1080 is
    // 2,073,600 pixels and compares every frame; 3840 x 2160 is 8,294,400 and compares every
    // third.
    const long pixels = static_cast<long>(width) * height;
    const int subsample = pixels > subsampleThreshold ? 3 : 1;
    return fmt::format(
        "[0:v]{}[d];[1:v]{}[r];[d][r]libvmaf=log_fmt=json:log_path={}:n_threads={}:n_subsample={}",
        joined(encoded), joined(source), filterGraphOptionValue(logPath.string()), threads, subsample);
}

std::vector<std::string> vmafArguments(const std::filesystem::path& encoded, const MediaInfo& info,
                                       const Plan& plan, const Segment& segment,
                                       const std::filesystem::path& logPath, int threads) {
    // ffmpeg applies "-ss" and "-t" to the input that follows them. They must stay between the two
    // "-i" options: the sample already holds just the segment, and only the source has to be cut.
    // The null output discards the frames, as the result is in the log.
    return {"-nostdin",  "-hide_banner",
            "-loglevel", "error",
            "-i",        encoded.string(),
            "-ss",       CommandBuilder::format(segment.start),
            "-t",        CommandBuilder::format(segment.length),
            "-i",        info.url.string(),
            "-lavfi",    vmafFilterGraph(info, plan, logPath, threads),
            "-f",        "null",
            "-"};
}

double vmaf(const std::filesystem::path& encoded, const MediaInfo& info, const Plan& plan,
            const Segment& segment, const Tools& tools, const std::filesystem::path& tempDir,
            std::stop_token stop) {
    const TemporaryFile log(tempDir / ("vmaf-" + platform::newUuid() + ".json"));
    const auto arguments = vmafArguments(encoded, info, plan, segment, log.path(), activeProcessorCount());
    const ProcessOutput output = ProcessRunner::run(tools.ffmpeg, arguments, stop);
    if (output.status == 0) {
        // Status 0 without a usable mean falls through to the same error as a failed run.
        if (const auto mean = meanFromLog(log.path())) {
            return *mean;
        }
    }
    throw ToolError::failed("VMAF-Messung fehlgeschlagen: " + tail(output.stderrText(), vmafErrorTailLength));
}

} // namespace Sampler
