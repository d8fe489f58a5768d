#pragma once

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelProto/Journal/Trace.h"

#include <functional>
#include <optional>

namespace sorvel::proto::Backend {

using JournalWriter = std::function<void(Trace::Kind kind, const QString& text)>;

struct JournalMirrorLine {
    Trace::Kind kind;
    QString text;
    friend bool operator==(const JournalMirrorLine&, const JournalMirrorLine&) = default;
};

// A client that hands every event to the live one and then mirrors network results into the
// action journal as "сеть: …" lines, written from the main thread. Only events that passed the
// privacy check and carry a "path" are mirrored, so nothing refused reaches the journal.
diagnostics::DiagnosticsClient journalMirror(diagnostics::DiagnosticsClient live, JournalWriter writeJournal);

// The journal line for one event with normalised metadata, or nothing for an event that is not
// a network result.
std::optional<JournalMirrorLine> journalMirrorLine(const QString& category,
                                                   const diagnostics::DiagnosticsMetadata& metadata);

} // namespace sorvel::proto::Backend
