#pragma once

#include "RealSpeech.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"

#include <QStringList>
#include <memory>

namespace sorvel::test {

// The real meeting through the application's processing, as a person's stopped recording or
// imported file goes: the given Whisper folder served by a loopback mirror to the real worker, the
// speaker features models (the hub serves no real ones) beside it, English chosen as the language,
// the record stored in the library. Needs a home of its own (TestHome) for its whole life.
class RealMeetingProcessing {
public:
    explicit RealMeetingProcessing(const QString& whisperFolder);
    ~RealMeetingProcessing();
    RealMeetingProcessing(const RealMeetingProcessing&) = delete;
    RealMeetingProcessing& operator=(const RealMeetingProcessing&) = delete;

    struct Outcome {
        QList<proto::Turn> turns;
        // The worker's result on its way to the filter.
        whisper::TranscriptionResult result;
        // What the filter took out of it, and why.
        QList<whisper::WhisperDroppedSegment> dropped;
        double seconds = 0;
    };
    // The meeting's tracks in a session folder as the recorder leaves them (the pipeline mixes them
    // itself), from the stop to the stored record. Throws when processing does not end, or ends
    // without a record.
    Outcome recorded();
    Outcome recorded(const RealMeeting& meeting);
    // The meeting's mixed file imported through the import queue.
    Outcome imported();
    Outcome imported(const RealMeeting& meeting);
    // Another sound file of that many seconds imported the same way, under the given name.
    Outcome imported(const QString& source, double seconds, const QString& name = QStringLiteral("Встреча.wav"));
    // The language chosen in the settings from now on, by Whisper's code ("en", "ru"); empty: the
    // model detects it.
    void setLanguage(const QString& code);

    [[nodiscard]] QStringList journal() const;
    // The outcome judged against the meeting.
    static MeetingScore score(const Outcome& outcome);
    static MeetingScore score(const Outcome& outcome, const RealMeeting& meeting);
    // What the folder's model writes for each turn heard alone: the model's own accuracy.
    static QStringList alone(const QString& whisperFolder);
    static QStringList alone(const QString& whisperFolder, const RealMeeting& meeting, const QString& language,
                             int threads = 1);
    // Each turn cut from the mix with lineMargin either side and decoded alone: the model on the
    // sound the record is made of (music, a leak, the voice spoken over it), with no line beside it.
    static constexpr double lineMargin = 0.3;
    static QStringList aloneInMix(const QString& whisperFolder, const RealMeeting& meeting, const QString& language,
                                  int threads = 1);

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace sorvel::test
