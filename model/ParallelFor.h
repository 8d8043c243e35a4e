#pragma once

#include <cstddef>
#include <functional>

// Runs `body(begin, end)` over consecutive slices of [0, count) on several threads at once and returns
// when all are done; small counts run on the calling thread alone. For pure computations over data
// that nobody changes meanwhile (planning ten thousand files must not take several frames). An
// exception of a slice is rethrown here after every slice has ended.
void parallelFor(std::size_t count, const std::function<void(std::size_t begin, std::size_t end)>& body);
