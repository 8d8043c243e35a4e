#pragma once

#include "model/StatusServerSwitch.h"
#include "platform/MainQueue.h"
#include "statusserver/HttpStatusServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// Makes the HTTP status server for the model: each request path goes to the main queue, where the
// model (while it exists) builds the answer, which then goes back to the server's I/O thread.
// Neither side ever waits for the other.
class HttpStatusServerSwitch final : public StatusServerSwitch {
public:
    // Builds the answer for a path on the main thread; statusResponse() unless told otherwise.
    using Responder = std::function<std::optional<StatusResponse>(const AppModel&, std::string_view path)>;

    explicit HttpStatusServerSwitch(platform::MainQueue& mainQueue,
                                    HttpStatusServer::Options options = HttpStatusServer::homeNetworkOptions(),
                                    Responder respond = {});

    std::unique_ptr<StatusServer> makeServer(AppModelRef model) override;

private:
    platform::MainQueue& mainQueue_;
    HttpStatusServer::Options options_;
    Responder respond_;
};
