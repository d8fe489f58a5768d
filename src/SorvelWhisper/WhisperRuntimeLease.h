#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace sorvel::whisper {

// The kinds of work that may hold the runtime.
enum class WhisperRuntimeActivity { liveCaptions, batchTranscription, inProcess };

QString toText(WhisperRuntimeActivity activity);
std::optional<WhisperRuntimeActivity> activityFromText(const QString& text);

// Who holds the runtime: one fresh id per reservation.
struct WhisperRuntimeLease {
    QUuid id;
    WhisperRuntimeActivity activity = WhisperRuntimeActivity::inProcess;

    friend bool operator==(const WhisperRuntimeLease&, const WhisperRuntimeLease&) = default;
};

} // namespace sorvel::whisper
