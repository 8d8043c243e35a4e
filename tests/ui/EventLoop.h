#pragma once

#include <functional>

namespace uitest {

// Runs the event loop until `done` holds. The limit is a safety net against a hanging test, not a
// timing rule.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000);
// Lets queued calls and zero timers run: one or more turns of the loop.
void settle();

} // namespace uitest
