// A meeting spoken by real voices on two tracks, processed end to end by the hub's whisper-tiny
// in the real worker: the record's words are checked against what was said and against what the
// same model writes for each turn heard alone, in the same run.
#include "JournalFiles.h"
#include "RealSpeech.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/ProcessingHooks.h"
#include "SorvelProto/Processing/ProcessingState.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Processing/Reprocessing.h"
#include "SorvelProto/Processing/Retranscribe.h"
#include "SorvelProto/Services/RecordingsFolder.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <iostream>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using Side = RealMeeting::Side;

class RealMeetingTest : public HomeTest {
protected:
    void SetUp() override {
        proto::NoticeCenter::shared().clear();
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        // No speaker models are served by the hub: the features models stand in, and the two
        // tracks tell the owner from the other side.
        speakerMirror.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                                       QStringLiteral("embedding.onnx")},
                                                                      {}, QStringLiteral("model"),
                                                                      speakerFeaturesDirectory()));
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           speakerMirror.manifestURL(diarizationModel).toString());
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QStringLiteral("Английский"));
        defaults->sync();

        proto::BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = proto::TranscriptionHelperClient::live(std::nullopt, {}, 5, {},
                                                             proto::TranscriptionSupervisorClock::live().sleep);
        parts.slowPreparation = [](double) {};
        parts.preparationReport = [](const proto::ModelPreparationReport&) {};
        runtime = std::make_unique<proto::BatchTranscriptionRuntime>(meetingModel, std::move(parts));
        library = std::make_unique<proto::Library>();
        marks = std::make_unique<proto::RecordMarks>(
            QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QStringLiteral("proto-record-marks.json")),
            std::nullopt, [this](int item) { return library->pendingMarks(item); });
        proto::LibraryHooks::shared().attachMarks = [this](const QList<int>& seconds, int item) {
            marks->attachDurably(seconds, item);
        };
        proto::ShellHooks::shared().playSound = [](const QString&) {};
        proto::TransientNotice::setSink([](const QString&) {});
        proto::ProcessingHooks::shared().openItem = [](int) {};

        // The worker's result on its way to the filter, kept to read its words' times.
        const auto transcribe = [this](QString file, std::optional<proto::BatchTranscriptionReservation> reservation,
                                       std::function<void(double)> progress,
                                       std::stop_token stop) -> QCoro::Task<whisper::TranscriptionResult> {
            auto running = runtime->transcribe(std::move(file), std::move(reservation), std::move(progress), std::move(stop));
            whisper::TranscriptionResult result = co_await running;
            raw = result;
            co_return result;
        };
        retranscribe = std::make_unique<proto::Retranscribe>(
            proto::Retranscribe::Dependencies{transcribe, library.get(), &keeper, &reprocessing, {}});
        proto::ProcessingState::Dependencies dependencies;
        dependencies.transcribe = transcribe;
        dependencies.library = library.get();
        dependencies.marks = marks.get();
        dependencies.keepAwake = &keeper;
        dependencies.retranscribe = retranscribe.get();
        state = std::make_unique<proto::ProcessingState>(std::move(dependencies));
    }

    void TearDown() override {
        waitUntil([&] { return !state->isBusy(); }, 120s);
        proto::TransientNotice::setSink({});
        proto::ShellHooks::shared().playSound = {};
        proto::LibraryHooks::shared() = {};
        proto::ProcessingHooks::shared() = {};
        auto stopping = runtime->supervisor().shutdown();
        runTask(std::move(stopping), 20s);
    }

    // The meeting's tracks in a session folder as the recorder leaves them, without the mix the
    // pipeline makes itself; processed to its stored record.
    int process() {
        const RealMeeting& meeting = RealMeeting::get();
        const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString folder = proto::RecordingsFolder::path() + QLatin1Char('/') + session;
        QDir().mkpath(folder);
        const auto convert = [&](const QString& from, const QString& to, const QStringList& codec) {
            ChildProcess::run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                                    QStringLiteral("error"), QStringLiteral("-i"), from} +
                                                            codec + QStringList{folder + QLatin1Char('/') + to},
                              120s);
        };
        convert(meeting.microphone, QStringLiteral("microphone.caf"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        convert(meeting.system, QStringLiteral("system.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
        runtime->startPreparation();
        EXPECT_TRUE(waitUntil([&] { return runtime->state().kind == proto::BatchTranscriptionRuntimeState::Case::ready; }, 180s))
            << runtime->statusText().toStdString();
        state->start(QStringLiteral("Планёрка"), folder + QStringLiteral("/mixed-whisper.m4a"), session,
                     QDateTime::currentDateTimeUtc(), meeting.seconds, {}, {}, {}, runtime->reserveForRecording());
        const std::optional<int> item = state->producedItem();
        EXPECT_TRUE(waitUntil([&] { return !state->isBusy(); }, 300s)) << journal().join('\n').toStdString();
        return item.value_or(-1);
    }

    // What the same model writes for each turn heard alone: the model's own accuracy.
    static QStringList alone(const QString& model) {
        const auto recognizer = whisper::WhisperRecognizer::create(model, "en");
        QStringList texts;
        for (const RealMeeting::Turn& turn : RealMeeting::get().turns)
            texts.append(recognizer->decode(readWav(turn.alone).values).text);
        return texts;
    }

    [[nodiscard]] QStringList journal() const { return withoutTimes(readLines(proto::Trace::filePath())); }

    const QString model = realModel(QStringLiteral("whisper-tiny-int8"));
    WhisperMirror whisperMirror{model};
    SpeakerMirror speakerMirror;
    whisper::WhisperLocalTranscriber meetingModel{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(60)))};
    std::unique_ptr<proto::BatchTranscriptionRuntime> runtime;
    std::unique_ptr<proto::Library> library;
    std::unique_ptr<proto::RecordMarks> marks;
    proto::KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    proto::Reprocessing reprocessing{nullptr};
    std::unique_ptr<proto::Retranscribe> retranscribe;
    std::unique_ptr<proto::ProcessingState> state;
    std::optional<whisper::TranscriptionResult> raw;
};

TEST_F(RealMeetingTest, TheRecordHoldsWhatWasSaidInTheRightVoicesAndNothingInTheQuiet) {
    const RealMeeting& meeting = RealMeeting::get();
    const int item = process();
    ASSERT_GE(item, 0);
    const QList<proto::Turn> turns = library->turns(item);
    ASSERT_FALSE(turns.isEmpty()) << journal().join('\n').toStdString();
    ASSERT_TRUE(raw);

    std::vector<MeetingScore::Line> record;
    for (const proto::Turn& turn : turns) {
        std::cout << turn.time.toStdString() << " " << turn.voice.name.toStdString() << ": " << turn.text.toStdString() << "\n";
        record.push_back({turn.voice.id == 0     ? std::optional(Side::owner)
                          : turn.voice.id >= 100 ? std::optional(Side::other)
                                                 : std::nullopt,
                          turn.text});
    }
    std::vector<MeetingScore::TimedWord> result;
    for (const whisper::TranscriptionSegment& segment : raw->segments)
        for (const whisper::TranscriptionWord& word : segment.words) result.push_back({word.text, word.startTime, word.endTime});
    const MeetingScore score = MeetingScore::of(meeting, record, result);

    // The record's words against the model's own on each turn heard alone: the pipeline may lose
    // a tenth to it, and two words for the overlap, which a turn alone does not have.
    const double own = wordErrorRate(meeting.words(), alone(model).join(QLatin1Char(' ')));
    const double words = double(normalisedWords(meeting.words()).size());
    std::cout << "word error: the record " << score.wordError << ", each turn alone " << own << "\n";
    EXPECT_LE(score.wordError, 1.1 * own + 2 / words);

    // Nothing the model wrote of what was said is dropped: the short answers and the phrase said
    // twice stay.
    EXPECT_EQ(score.droppedReferenceWords, QStringList());

    // The words' time goes to whoever was talking.
    std::cout << "words' time with the right speaker: " << score.rightSpeakerShare << "\n";
    EXPECT_GE(score.rightSpeakerShare, 0.95);

    // Nothing is written where nobody speaks, and no line starts there.
    for (const auto& [kind, found] : score.wordsInQuiet) ADD_FAILURE() << kind.toStdString() << ": " << found.join(' ').toStdString();
    for (const RealMeeting::Stretch& stretch : meeting.stretches)
        for (const proto::Turn& turn : turns) {
            const int second = turn.time.section(':', 0, 0).toInt() * 60 + turn.time.section(':', 1, 1).toInt();
            EXPECT_FALSE(second > stretch.start + 1 && second < stretch.end - 1)
                << stretch.kind.toStdString() << ": " << turn.time.toStdString() << " " << turn.text.toStdString();
        }

    // Each turn's first word is heard where the turn starts.
    for (std::size_t t = 0; t < meeting.turns.size(); ++t) {
        SCOPED_TRACE("turn " + std::to_string(t) + ": " + meeting.turns[t].text.toStdString());
        ASSERT_TRUE(score.firstWordDelays[t]);
        EXPECT_LT(std::abs(*score.firstWordDelays[t]), 0.4);
    }
}

} // namespace
} // namespace sorvel::test
