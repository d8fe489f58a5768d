#pragma once

#include "SorvelProto/Library/Library.h"

#include <QDateTime>
#include <QString>

namespace sorvel::test {

// A recording made with that audio and carried through transcription to its last step, as the
// pipeline leaves it just before the lines arrive; completeProcessing with its attempt finishes it.
inline int finalizingRecord(proto::Library& library, const QString& identity, const QString& title,
                            const QDateTime& date, const QString& audio) {
    using namespace proto;
    const int id = library.beginProcessing(ProcessingIdentity::recording(identity), title, date, 65, audio,
                                           QStringLiteral("linux"), {}, {});
    const QUuid attempt = *library.processingState(id)->attemptID;
    RecordProcessingState state = *library.processingState(id);
    state.phase = ProcessingPhase::transcribing;
    library.updateProcessing(state, id, attempt);
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    library.updateProcessing(state, id, attempt);
    return id;
}

} // namespace sorvel::test
