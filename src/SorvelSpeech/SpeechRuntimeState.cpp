/*
 * Reads the state from whichever alternative the variant holds.
 */
#include "SpeechRuntimeState.h"

namespace sorvel::speech {

std::optional<std::optional<double>> SpeechRuntimeState::preparation() const {
    if (const auto* downloading = std::get_if<Downloading>(&value)) return downloading->progress;
    if (const auto* loading = std::get_if<Loading>(&value)) return loading->progress;
    return std::nullopt;
}

QString SpeechRuntimeState::caseName() const {
    // Looked up by variant index, so the order must match the alternatives of Value: Loading has
    // index 2, hence "loading".
    static const char* const names[] = {"modelMissing", "downloading", "loading", "failed", "downloaded", "ready"};
    return QLatin1String(names[value.index()]);
}

} // namespace sorvel::speech
