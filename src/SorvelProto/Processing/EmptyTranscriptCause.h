#pragma once

#include "Library/RecordProcessingState.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"

#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace sorvel::whisper {
struct WhisperFilteredTranscript;
}

namespace sorvel::proto {

// Why a record has no transcript, recomputed whenever it is needed from the record's failure,
// its filter flag and its removed stretches; never stored.
enum class EmptyTranscriptCause { failed, stopped, notRecognised, allInvented, noSpeech };

namespace EmptyTranscriptCauses {

EmptyTranscriptCause of(std::optional<ProcessingFailure> failure, bool emptiedByFilter,
                        const std::vector<whisper::WhisperDroppedSegment>& dropped);
EmptyTranscriptCause of(std::optional<ProcessingFailure> failure, bool emptiedByFilter,
                        const QList<whisper::WhisperDroppedSegment>& dropped);

QString heading(EmptyTranscriptCause cause);
QString symbol(EmptyTranscriptCause cause);
QString explanation(EmptyTranscriptCause cause);
// The short failure message processing, import and retranscription store for the record.
QString failureText(EmptyTranscriptCause cause);

} // namespace EmptyTranscriptCauses

// For journal lines about a filtered transcript: "kept=<n> silence=<n> repetition=<n> filler=<n>
// low_confidence=<n> gibberish=<n> no_text=<n> no_text_silent=<n> punctuation=<n>", every name
// always written.
QString journalCounts(const whisper::WhisperFilteredTranscript& filtered);

namespace ProcessingFailures {
// "chunk_lost" for a lost piece of audio, from the worker or the speech runtime; none otherwise.
std::optional<QString> journalCode(std::exception_ptr error);
} // namespace ProcessingFailures

} // namespace sorvel::proto
