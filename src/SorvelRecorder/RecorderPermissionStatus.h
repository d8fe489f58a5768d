#pragma once

namespace sorvel::recorder {

enum class RecorderPermissionStatus { authorized, denied, notDetermined, unavailable };

// How many outputs, applications and windows the shareable-content probe found. On this
// platform: the server's sinks, the clients playing into one, and no windows.
struct ShareableCaptureContentSummary {
    int displayCount = 0;
    int applicationCount = 0;
    int windowCount = 0;

    bool operator==(const ShareableCaptureContentSummary&) const = default;
};

} // namespace sorvel::recorder
