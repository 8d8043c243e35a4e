/*
 * Connects the server's handler to the model: a request path is posted to the main queue, answered
 * there, and the result passed to the server's reply.
 */
#include "statusserver/HttpStatusServerSwitch.h"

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
    // Captures the queue's address and a copy of the responder instead of `this`, so the server
    // does not depend on this object; the queue must outlive both.
    auto handler = [queue = &mainQueue_, respond = respond_, model](const std::string& path, Reply reply) {
        queue->post([respond, model, path, reply = std::move(reply)] {
            std::optional<StatusResponse> response;
            if (const AppModel* alive = model.get()) {
                response = respond(*alive, path);
            }
            // Also called when the model is gone, with no response, which the server sends as 404.
            reply(std::move(response));
        });
    };
    return std::make_unique<HttpStatusServer>(std::move(handler), options_);
}
