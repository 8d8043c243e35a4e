#pragma once

namespace platform {

// The application's fixed identifier: the name of its settings store and of its desktop entry.
inline constexpr const char* kBundleIdentifier = "org.quorrin.Quorrin";

} // namespace platform
