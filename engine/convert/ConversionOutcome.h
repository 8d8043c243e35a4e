#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What converting one file gave.
struct ConversionOutcome {
    enum class Kind {
        replaced,  // the result took the original's place
        written,   // the result was written into the separate output folder
        noSavings, // the result was thrown away; the original stays
    };

    Kind kind = Kind::noSavings;
    std::int64_t originalSize = 0;                 // bytes of the source as probed before the run
    std::int64_t newSize = 0;                      // bytes of the result as probed after the encode
    std::optional<std::filesystem::path> finalURL; // where the result now lies; none for no savings

    bool operator==(const ConversionOutcome&) const = default;
};
