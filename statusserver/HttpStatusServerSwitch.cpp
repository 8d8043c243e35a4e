#include "statusserver/HttpStatusServerSwitch.h"

#include "statusserver/RequestBatches.h"
#include "statusserver/AppModelStatus.h"

HttpStatusServerSwitch::HttpStatusServerSwitch(platform::MainQueue& mainQueue, HttpStatusServer::Options options,
                                               Responder respond)
    : mainQueue_(mainQueue), options_(std::move(options)), respond_(std::move(respond)) {
    if (!respond_) {
        respond_ = [](const AppModel& model, std::string_view path) { return statusResponse(model, path); };
    }
}

std::unique_ptr<StatusServer> HttpStatusServerSwitch::makeServer(AppModelRef model) {
    using Reply = HttpStatusServer::Reply;
    auto batches = std::make_shared<RequestBatches<Reply>>();
    auto handler = [batches, queue = &mainQueue_, respond = respond_, model](const std::string& path, Reply reply) {
        if (!batches->add(path, std::move(reply))) {
            return;
        }
        queue->post([batches, respond, model, path] {
            const std::vector<Reply> replies = batches->take(path);
            std::optional<StatusResponse> response;
            if (const AppModel* alive = model.get()) {
                response = respond(*alive, path);
            }
            for (const Reply& waiting : replies) {
                waiting(response);
            }
        });
    };
    return std::make_unique<HttpStatusServer>(std::move(handler), options_);
}
