#pragma once

#include <string_view>

// The status page for the phone: one self-contained HTML document with its style sheet and script,
// served unchanged. It polls "/status.json" itself and renders every text as plain text.
namespace StatusPage {

std::string_view html();

} // namespace StatusPage
