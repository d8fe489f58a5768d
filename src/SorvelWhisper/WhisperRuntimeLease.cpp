/*
 * Converts runtime activities to text and back, with toText as the single source of the names.
 */
#include "WhisperRuntimeLease.h"

namespace sorvel::whisper {

QString toText(WhisperRuntimeActivity activity) {
    switch (activity) {
    case WhisperRuntimeActivity::liveCaptions:
        return QStringLiteral("liveCaptions");
    case WhisperRuntimeActivity::batchTranscription:
        return QStringLiteral("batchTranscription");
    case WhisperRuntimeActivity::inProcess:
        return QStringLiteral("inProcess");
    }
    return {};
}

std::optional<WhisperRuntimeActivity> activityFromText(const QString& text) {
    // An activity missing from this list would not be recognised even if toText names it. The
    // comparison is case-sensitive, and unknown text gives nothing.
    for (auto activity : {WhisperRuntimeActivity::liveCaptions, WhisperRuntimeActivity::batchTranscription,
                          WhisperRuntimeActivity::inProcess})
        if (toText(activity) == text) return activity;
    return std::nullopt;
}

} // namespace sorvel::whisper
