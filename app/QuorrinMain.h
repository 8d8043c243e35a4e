#pragma once

#include <functional>

class QuorrinApp;

// The whole program: the Qt application, the one QuorrinApp and its main window, the event loop.
// `shown` runs once the main window is shown, before the loop (the start-up benchmark hooks in there).
int runQuorrin(int argc, char** argv, const std::function<void(QuorrinApp&)>& shown = {});
