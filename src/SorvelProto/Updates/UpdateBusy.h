#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// Work the busy check reads from owners it does not link; an empty one reads false.
struct UpdateBusyHooks {
    // The watched conference application plays or captures audio.
    std::function<bool()> inCall;
    // A model is being downloaded.
    std::function<bool()> modelsDownloading;

    static UpdateBusyHooks& shared();
};

// Whether work under way forbids installing now, and the one sentence that says so.
namespace UpdateBusy {

struct Snapshot {
    bool recording = false;
    bool callStarting = false;
    bool inCall = false;
    bool transcribing = false;
    bool importing = false;
    bool receiving = false;
    bool voices = false;
    bool memory = false;
    bool summary = false;
    bool assistant = false;
    bool titling = false;
    bool connecting = false;
    bool dictation = false;
    bool liveCaptions = false;
    bool models = false;
    bool windowOpen = false;

    bool operator==(const Snapshot&) const = default;
};

// This moment's flags. Main thread.
Snapshot current();
// The sentence for the first flag set, in the snapshot's order; none when nothing is.
std::optional<QString> reason(const Snapshot& snapshot);
// On quit only a recording, or a detected call being offered for recording, holds the update.
std::optional<QString> quitReason(bool recording, bool callStarting);
// The live bindings of the installer's busy and quitBusy.
std::optional<QString> busy();
std::optional<QString> quitBusy();

} // namespace UpdateBusy
} // namespace sorvel::proto
