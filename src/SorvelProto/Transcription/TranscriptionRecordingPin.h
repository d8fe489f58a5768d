#pragma once

#include <QUuid>

namespace sorvel::proto {

// The recording that holds the prepared worker for its own transcription.
struct TranscriptionRecordingPin {
    QUuid id;

    friend bool operator==(const TranscriptionRecordingPin&, const TranscriptionRecordingPin&) = default;
};

} // namespace sorvel::proto
