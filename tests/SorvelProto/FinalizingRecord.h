#pragma once

#include "SorvelProto/Library/Library.h"
#include "support/LibraryTask.h"

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace sorvel::test {

// The session itself, or the first "<session>-<n>" no record of the library holds: the shared
// library outlives each test of a process, and beginProcessing hands back the record a session
// already names.
inline proto::ProcessingIdentity freshRecording(const proto::Library& library, const QString& session) {
    proto::ProcessingIdentity identity = proto::ProcessingIdentity::recording(session);
    for (int n = 2; library.itemID(identity); ++n)
        identity = proto::ProcessingIdentity::recording(session + QLatin1Char('-') + QString::number(n));
    return identity;
}

// The attempt of the record's processing; throws (the test fails, nothing is dereferenced) when
// the record is not being processed.
inline QUuid processingAttempt(const proto::Library& library, int id) {
    const auto state = library.processingState(id);
    if (!state || !state->attemptID)
        throw std::logic_error("record " + std::to_string(id) + " is not being processed");
    return *state->attemptID;
}

// A recording made with that audio and carried through transcription to its last step, as the
// pipeline leaves it just before the lines arrive; completeProcessing with its attempt finishes it.
inline int finalizingRecord(proto::Library& library, const QString& session, const QString& title,
                            const QDateTime& date, const QString& audio, double seconds = 65,
                            const proto::Library::Shots& shots = {}) {
    using namespace proto;
    const int id = sorvel::test::written(library.beginProcessing(
        freshRecording(library, session), title, date, seconds, audio, QStringLiteral("linux"), {}, shots));
    const QUuid attempt = processingAttempt(library, id);
    RecordProcessingState state = *library.processingState(id);
    state.phase = ProcessingPhase::transcribing;
    sorvel::test::written(library.updateProcessing(state, id, attempt));
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    sorvel::test::written(library.updateProcessing(state, id, attempt));
    return id;
}

} // namespace sorvel::test
