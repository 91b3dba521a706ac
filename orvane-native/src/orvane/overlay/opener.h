// Opening a URL with the desktop's opener: `xdg-open`, found on PATH, started without a shell with
// the URL as its only argument. It does not wait: a detached thread reaps the child.
#pragma once

#include <string>

namespace orvane {

// Starts the opener; when it cannot start, prints one diagnostic line and returns false.
bool open_url(const std::string& url);

}  // namespace orvane
