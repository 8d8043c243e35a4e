#pragma once

#include <functional>
#include <optional>
#include <string>

// The status page server for the phone, as the model sees it: held while the statusPage setting is on.
class StatusServer {
public:
    // The port when none is configured.
    static constexpr int defaultPort = 8765;

    // A state report: none once the server listens, else the German text of why it cannot.
    using StateHandler = std::function<void(std::optional<std::string>)>;

    virtual ~StatusServer() = default;
    // Starts listening on `port`. `onState` may be called from any thread, more than once.
    virtual void start(int port, StateHandler onState) = 0;
    virtual void stop() = 0;
    // The port it really listens on (a configured 0 picks a free one); none while it does not listen.
    virtual std::optional<int> listeningPort() const { return std::nullopt; }
};
