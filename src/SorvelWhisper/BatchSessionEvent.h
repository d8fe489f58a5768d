/*
 * Holds one of three messages: a step of a request, the final outcome of a request, or the failure
 * of the whole session. The first two carry the ID of the request they answer, so a receiver can
 * match them to its command. The static functions wrap a value in the right alternative, and
 * encoded() and decode() convert the event to and from its JSON line.
 */
#pragma once

#include "BatchTranscriptionFailureCode.h"
#include "BatchTranscriptionPhase.h"
#include "BatchTranscriptionTerminal.h"

#include <QByteArray>
#include <QUuid>
#include <variant>

namespace sorvel::whisper {

// One event from the transcription worker to the application.
struct BatchSessionEvent {
    struct Phase {
        QUuid requestID;
        BatchTranscriptionPhase phase;
        friend bool operator==(const Phase&, const Phase&) = default;
    };
    struct Terminal {
        QUuid requestID;
        BatchTranscriptionTerminal terminal;
        friend bool operator==(const Terminal&, const Terminal&) = default;
    };
    // Has no request ID: the session loop sends it when a line gives no valid command, so there
    // may be no ID to answer.
    struct SessionFailure {
        BatchTranscriptionFailureCode code;
        friend bool operator==(const SessionFailure&, const SessionFailure&) = default;
    };

    std::variant<Phase, Terminal, SessionFailure> value;

    static BatchSessionEvent phase(const QUuid& requestID, BatchTranscriptionPhase phase) {
        return {Phase{requestID, std::move(phase)}};
    }
    static BatchSessionEvent terminal(const QUuid& requestID, BatchTranscriptionTerminal terminal) {
        return {Terminal{requestID, std::move(terminal)}};
    }
    static BatchSessionEvent sessionFailure(BatchTranscriptionFailureCode code) {
        return {SessionFailure{code}};
    }

    // One compact JSON object, without the line feed; throws when a value cannot be written.
    [[nodiscard]] QByteArray encoded() const;
    // Throws DecodingError.
    static BatchSessionEvent decode(const QByteArray& bytes);

    friend bool operator==(const BatchSessionEvent&, const BatchSessionEvent&) = default;
};

} // namespace sorvel::whisper
