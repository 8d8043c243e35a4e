#pragma once

#include <functional>

// A read-write value for a view: both functions run on the main thread.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};
