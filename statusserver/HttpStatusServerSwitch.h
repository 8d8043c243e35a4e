#pragma once

#include "model/StatusServerSwitch.h"
#include "platform/MainQueue.h"
#include "statusserver/HttpStatusServer.h"

#include <memory>

// Makes the HTTP status server for the model: each request path goes to the main queue, where the
// model (while it exists) builds the answer, which then goes back to the server's I/O thread.
// Neither side ever waits for the other.
class HttpStatusServerSwitch final : public StatusServerSwitch {
public:
    explicit HttpStatusServerSwitch(platform::MainQueue& mainQueue,
                                    HttpStatusServer::Options options = HttpStatusServer::homeNetworkOptions());

    std::unique_ptr<StatusServer> makeServer(AppModelRef model) override;

private:
    platform::MainQueue& mainQueue_;
    HttpStatusServer::Options options_;
};
