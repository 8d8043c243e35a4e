#pragma once

#include <cstddef>
#include <vector>

// The positions of `wanted` picks spread evenly over `candidates` in order: ⌊(i + 0.5) · n / k⌋ for
// each i below k, so that a few sample measurements calibrate every part of a large folder.
std::vector<std::size_t> spreadPicks(std::size_t candidates, std::size_t wanted);
