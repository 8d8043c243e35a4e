// Start-up: the settings store and the settings, the search for the tools, the clean-up of earlier
// runs and the folder given at launch.
#include "model/AppModel.h"
#include "model/Operation.h"
#include "platform/InstanceLock.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "platform/AppIdentity.h"
#include "platform/FileOps.h"

#include <exception>

namespace {

constexpr const char* kSettingsKey = "settings";
constexpr const char* kOpenFolderArgument = "openFolder";

// What the user reads when the tools cannot be found: the tool error's own sentence, or the system's
// description of anything else.
std::string describe(const std::exception& error) {
    return platform::errorDescription(error);
}

} // namespace

void AppModel::chooseStore() {
    store_ = services_.standardStore;
    // A launch that names a folder is a demonstration or a test: it must not touch the user's own
    // settings, so it keeps them in a store of its own.
    if (services_.arguments.contains(kOpenFolderArgument) && services_.openStore) {
        ownStore_ = services_.openStore(std::string(platform::kBundleIdentifier) + ".test");
        if (ownStore_) {
            store_ = ownStore_.get();
        }
    }
}

void AppModel::loadSettings() {
    // Stored directly: loading is no change, so nothing is saved or re-planned. Data that cannot be
    // decoded stays in the store until the first change overwrites it.
    settings_ = ConversionSettings();
    auto stored = store_->value(kSettingsKey);
    if (!stored) {
        return;
    }
    try {
        settings_ = ConversionSettings::fromJson(*stored);
    } catch (const std::exception&) {
        settings_ = ConversionSettings();
    }
}

void AppModel::startLoadingTools() {
    startup_ = std::make_unique<Operation>(*this, *services_.mainQueue, ++generations_);
    startup_->spawn([post = startup_->poster(), locate = services_.locateTools,
                     instances = services_.instances, clean = services_.cleanLocalWork,
                     recover = services_.recoverSwaps](std::stop_token stop) {
        std::optional<Tools> found;
        std::string error;
        try {
            found = locate(stop);
        } catch (const std::exception& e) {
            error = describe(e);
        }
        if (!found) {
            post([error](AppModel& model) { model.setToolError(error); });
            return;
        }
        // Network mounts may hang: the clean-up runs here, not on the main thread. Another instance
        // may be working with these very files, so then nothing is touched.
        if (!instances->otherInstanceRunning()) {
            try {
                if (clean) {
                    clean();
                }
            } catch (const std::exception&) {
            }
            try {
                if (recover) {
                    recover();
                }
            } catch (const std::exception&) {
            }
        }
        post([tools = std::move(*found)](AppModel& model) { model.toolsFound(tools); });
    });
}

void AppModel::toolsFound(Tools tools) {
    setTools(tools);
    if (!tools.supports(settings_.codec)) {
        updateSettings([](ConversionSettings& settings) { settings.codec = VideoCodecChoice::keepVideo; });
    }
    if (auto folder = services_.arguments.value(kOpenFolderArgument)) {
        open(*folder);
    }
}
