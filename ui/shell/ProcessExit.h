#pragma once

class AppModel;

// Leaving the process without waiting for anything: the model's workers may sit in an upload or on a
// dead network mount, and joining them would hang the quit. The work is stopped, the log and the
// settings still being saved written out, every remaining child process group ended, and the process leaves without running the
// model's destructor.
namespace ProcessExit {

[[noreturn]] void leave(AppModel* model, int status = 0);

} // namespace ProcessExit
