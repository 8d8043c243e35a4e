#include "ui/shell/ProcessExit.h"

#include "engine/media/Log.h"
#include "model/AppModel.h"
#include "platform/ChildProcess.h"

#include <cstdio>
#include <unistd.h>

namespace ProcessExit {

void leave(AppModel* model, int status) {
    if (model != nullptr) {
        model->prepareToQuit(); // also writes the settings saves still under way
    }
    Log::flush();
    platform::ChildProcess::killAll();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace ProcessExit
