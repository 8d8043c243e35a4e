#pragma once

#include "model/AppModelRef.h"
#include "model/StatusServer.h"

#include <memory>

// Makes the status server. The server answers requests from the model, which it reaches through `model`
// on the main thread only while the model exists.
class StatusServerSwitch {
public:
    virtual ~StatusServerSwitch() = default;
    // Null when this build has no status server.
    virtual std::unique_ptr<StatusServer> makeServer(AppModelRef model) = 0;
};

class NoStatusServer final : public StatusServerSwitch {
public:
    std::unique_ptr<StatusServer> makeServer(AppModelRef) override { return nullptr; }
};
