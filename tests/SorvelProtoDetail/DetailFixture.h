#pragma once

#include "SorvelProto/Library/Library.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sorvel::test {

// A recording taken through processing to its end, as the library keeps finished records: its
// audio at the path, its turns and dropped fragments, and the screenshots it brought (pending
// until the attachments are committed).
inline int finishedRecording(proto::Library& library, const QString& session, const QString& title,
                             const QDateTime& date, double seconds, const QString& audio,
                             const QList<proto::Turn>& turns,
                             const QList<whisper::WhisperDroppedSegment>& dropped = {},
                             const proto::Library::Shots& shots = {}) {
    using namespace proto;
    const int id = library.beginProcessing(ProcessingIdentity::recording(session), title, date, seconds, audio,
                                           QStringLiteral("linux"), {}, shots);
    const QUuid attempt = *library.processingState(id)->attemptID;
    RecordProcessingState state = *library.processingState(id);
    state.phase = ProcessingPhase::transcribing;
    library.updateProcessing(state, id, attempt);
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    library.updateProcessing(state, id, attempt);
    library.completeProcessing(id, attempt, turns, dropped);
    return id;
}

} // namespace sorvel::test
