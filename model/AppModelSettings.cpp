// Settings changes, sleep prevention and the status server switch.
#include "model/AppModel.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "platform/Numbers.h"

namespace {

// Applies changed settings and keeps what depends on them in step. Both ways of changing them end
// in settingsChanged, which saves first, switches sleep prevention or the status server if its own
// option differs, and re-plans the files last. Sleep prevention also reacts to the reason set from
// outside, and the server reports its state back through the main queue.
constexpr const char* kSettingsKey = "settings";
constexpr const char* kStatusPortKey = "statusPort";

} // namespace

void AppModel::setSettings(ConversionSettings settings) {
    if (settings == settings_) {
        return;
    }
    ConversionSettings old = std::exchange(settings_, std::move(settings));
    notify(Field::settings);
    settingsChanged(old);
}

// The change edits the live settings in place, so the copy taken beforehand is the only record of
// the old values. Unlike setSettings, this notifies even when nothing differs; saving and
// re-planning are still skipped then.
void AppModel::updateSettings(const std::function<void(ConversionSettings&)>& change) {
    const ConversionSettings old = settings_;
    change(settings_);
    notify(Field::settings);
    if (settings_ != old) {
        settingsChanged(old);
    }
}

void AppModel::settingsChanged(const ConversionSettings& old) {
    saveSettings();
    if (settings_.preventSleep != old.preventSleep) {
        applySleepPrevention();
    }
    if (settings_.statusPage != old.statusPage) {
        applyStatusServer();
    }
    recompute();
}

void AppModel::saveSettings() {
    // A failure leaves the new settings in effect, unsaved, without a message.
    try {
        store_->setValue(kSettingsKey, settings_.toJson());
    } catch (const std::exception&) {
    }
}

void AppModel::setSleepReason(std::optional<std::string> reason) {
    sleepReason_ = std::move(reason);
    applySleepPrevention();
}

void AppModel::applySleepPrevention() {
    // Both a reason and the option are needed; losing either one releases the activity held.
    if (sleepReason_ && settings_.preventSleep) {
        // One held already stays, also when the reason text changed.
        if (!sleepActivity_) {
            sleepActivity_ = services_.sleepInhibitor->begin(*sleepReason_);
        }
    } else {
        sleepActivity_.reset();
    }
}

int AppModel::statusPort() const {
    // From the standard preferences (with the launch arguments above them), never the model's store.
    std::optional<std::int64_t> port;
    // A launch argument shuts out the stored value even when it cannot be used: with 70000 as the
    // argument and 8000 stored, the range check below fails and the default port results.
    if (auto argument = services_.arguments.value(kStatusPortKey)) {
        port = platform::parseStrictInt(*argument);
    } else if (auto stored = services_.standardStore->value(kStatusPortKey)) {
        if (stored->is_string()) {
            port = platform::parseStrictInt(stored->get<std::string>());
        } else if (stored->is_number_integer()) {
            port = stored->get<std::int64_t>();
        }
    }
    if (port && *port >= 0 && *port <= 65535) {
        return static_cast<int>(*port);
    }
    return StatusServer::defaultPort;
}

int AppModel::statusPagePort() const {
    // The port a server really listens on goes before the configured one, which may have changed
    // since the start.
    if (statusServer_) {
        if (const std::optional<int> listening = statusServer_->listeningPort()) {
            return *listening;
        }
    }
    return statusPort();
}

void AppModel::applyStatusServer() {
    if (!settings_.statusPage) {
        if (statusServer_) {
            statusServer_->stop();
        }
        statusServer_.reset();
        setStatusServerError(std::nullopt);
        return;
    }
    // A server held keeps its port until the setting is switched off and on again.
    if (statusServer_) {
        return;
    }
    statusServer_ = services_.statusServer->makeServer(ref());
    if (!statusServer_) {
        return;
    }
    // The model reference may only be resolved on the main thread, hence the post; a state
    // arriving after the model is gone is dropped.
    statusServer_->start(statusPort(),
                         [queue = services_.mainQueue, model = ref()](std::optional<std::string> state) {
                             queue->post([model, state = std::move(state)] {
                                 if (AppModel* alive = model.get()) {
                                     alive->setStatusServerError(state);
                                 }
                             });
                         });
}
