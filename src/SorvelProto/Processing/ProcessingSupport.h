#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <exception>

namespace sorvel::proto {

class Library;
enum class ProcessingPhase;

namespace ProcessingSupport {

// An error's localized description: its user text, else its trace text or what().
QString describe(std::exception_ptr error);
// What an import says when the library could not take its record before the transcription: a
// full disk in the words the recording uses, anything else by its description.
QString notSavedMessage(std::exception_ptr error);
// "<what>: на диске не осталось места" for a write that found the disk full (what the system said,
// a temporary's path among it, goes to the journal), else "<what>: <its description>".
QString unsavedMessage(const QString& what, std::exception_ptr error);
// Makes a recording's mixed track from the tracks beside it when the stop could not write it (a
// full disk) or wrote it short; nothing for any other file. True when it made one. Throws
// RecordingRescue::RemixError.
QCoro::Task<bool> makeMixIfMissing(QString audio);
// What a failed transcription tells the user: the error's short message, and when the meeting
// model could not be prepared, that the record is kept and another attempt prepares it again.
QString transcriptionFailureMessage(std::exception_ptr error);
// Writes the record's processing state as that phase and progress, carrying its identity and
// attempt, when the record has a state; throws the library's refusal or write error.
QCoro::Task<> writePhase(Library& library, int item, QUuid attemptID, ProcessingPhase phase, double progress,
                         QDateTime now);
// The same on the main thread before it returns, for progress within a phase (written quietly).
void writePhaseNow(Library& library, int item, const QUuid& attemptID, ProcessingPhase phase, double progress,
                   const QDateTime& now);

} // namespace ProcessingSupport
} // namespace sorvel::proto
