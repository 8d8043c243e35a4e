#pragma once

#include <string>

namespace platform {

// A random (version 4) UUID in the upper-case 8-4-4-4-12 form.
std::string newUuid();

} // namespace platform
