#pragma once

#include "Library/Turn.h"
#include "SorvelMeetings/MeetingDiarizationSegment.h"
#include "SorvelMeetings/MeetingLocalDiarizerClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace sorvel::whisper {
struct TranscriptionResult;
}
namespace sorvel::meetings {
struct MeetingDiarizedTranscriptImport;
}

namespace sorvel::proto {

// Turns a finished transcription into a record's lines with their speakers: the local diarizer
// cuts the audio by speaker (as many as the logged call had, when one covers the recording), the
// session's microphone and system tracks tell which speaker is the user, and the transcript's
// words go to the speakers. Naming voices after people comes later. Main thread.
namespace Diarization {

// Makes the diarizer for one call; the application's is the local one.
using MakeDiarizer = std::function<meetings::MeetingLocalDiarizerClient(meetings::MeetingDiarizationTuning,
                                                                        std::chrono::milliseconds timeout)>;
MakeDiarizer& diarizer();

// The other speakers' shades, the fifth and later sharing the last.
inline constexpr double shades[] = {0.72, 0.5, 0.34, 0.26, 0.2};

// The diarizer's inference time-out: 90 s, and three seconds more for every second of audio,
// since inference runs slower than the audio plays on ordinary processors.
std::chrono::milliseconds inferenceTimeout(std::optional<double> audioSeconds);

// The speakers of a recording, found from its audio and tracks alone: what the transcript's
// words go to once it is there.
struct Separated {
    std::vector<meetings::MeetingDiarizationSegment> segments;
    std::optional<QString> owner;
};
// Where the separation's journal lines go; empty: straight into the journal.
using JournalSink = std::function<void(const QString& line, bool failure)>;

// Throws what the diarizer throws; a stop ends the diarizer's wait at once. Needs no transcript,
// so it may run while the recording is transcribed.
QCoro::Task<Separated> separate(QString audio, std::optional<QString> session,
                                meetings::MeetingLocalDiarizerClient::Progress progress, std::stop_token stop = {},
                                JournalSink journal = {});
// The transcript's words given to the separated speakers, as the record's lines. Pure; any thread.
QList<Turn> attribute(const Separated& separated, const whisper::TranscriptionResult& transcription);
// attribute on the thread pool, so the main thread that awaits it stays free: an hour's words take
// the builder tens of milliseconds, more on a busy machine.
QCoro::Task<QList<Turn>> attributeOffThread(Separated separated, whisper::TranscriptionResult transcription);
// separate, then attributeOffThread.
QCoro::Task<QList<Turn>> turns(QString audio, whisper::TranscriptionResult transcription,
                               std::optional<QString> session, meetings::MeetingLocalDiarizerClient::Progress progress,
                               std::stop_token stop = {});
// The transcript's lines without speakers, all the unknown speaker's.
QList<Turn> plainTurns(const whisper::TranscriptionResult& transcription);
// The builder's speakers as the record's voices: the user 0 "Ты", the unknown 9, the others 100
// and up in the order they first speak.
QList<Turn> map(const meetings::MeetingDiarizedTranscriptImport& built);
// "MM:SS" of the start rounded to whole seconds, minutes uncapped.
QString timeLabel(double seconds);
// The session folder's name when the file lies in a folder named as a UUID that holds session.json.
std::optional<QString> sessionBeside(const QString& audio);

} // namespace Diarization

} // namespace sorvel::proto
