#pragma once

#include "model/AppModel.h"
#include "statusserver/StatusResponse.h"
#include "statusserver/StatusSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The model's status operations: what the status server answers, built on the main thread from the
// model as it is at that moment. (Starting and stopping the server is the model's applyStatusServer().)

// The answer for a request path: the page for "/" and "/index.html", the status document for
// "/status.json", the touch icon for "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"
// and "/favicon.ico"; none for any other path (compared exactly).
std::optional<StatusResponse> statusResponse(const AppModel& model, std::string_view path);

// The status document.
StatusSnapshot statusSnapshot(const AppModel& model);

// A file's name as the phone shows it, with the opened folder's name taken as the series.
std::string shortName(const AppModel& model, const FileItem& file);

// The addresses of the status page for the port the model's server really listens on (the configured
// one while none listens).
std::vector<std::string> statusPageURLs(const AppModel& model);
