/*
 * Exercises recording errors, recording file lookups, the transcription runtime stream and the
 * store of speaker names. The error tests push exceptions through one mapping function and compare
 * both the resulting value and the text a user would read. The file and speaker tests derive from
 * a fixture with a temporary home, because they write real files and settings there. The stream
 * tests pass small coroutines into a one-shot client, drain its stream on the event loop and check
 * its values, its error and what happens when the consumer leaves early.
 */
#include "SorvelMeetings/MeetingRecordingError.h"
#include "SorvelMeetings/MeetingRecordingFilesClient.h"
#include "SorvelMeetings/MeetingSpeakerDirectory.h"
#include "SorvelMeetings/MeetingTranscriptionRuntimeClient.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::meetings;
using sorvel::api::APIError;
using sorvel::recorder::RecorderError;
using sorvel::whisper::WhisperError;
using sorvel::whisper::WhisperRuntimeReadiness;

// The fallback sentence expected below whenever an error carries nothing fit to show, such as a
// null exception, a decoding error, or an empty or English text.
const QString tryAgain = QStringLiteral("Не удалось записать встречу. Попробуй ещё раз.");
const QString fileMissing =
    QStringLiteral("Не нашли аудиофайл этой записи. Возможно, его переместили или удалили.");

// Packs the error under its static type E, so pass the concrete type: a reference to a base class
// would slice the error before it is mapped.
template <typename E>
MeetingRecordingError mapped(const E& error) {
    return MeetingRecordingError::map(std::make_exception_ptr(error));
}

TEST(MeetingRecordingError, MapKeepsKnownErrorsAndDescribesTheRest) {
    const auto limit =
        MeetingRecordingError::sourceLimitReached(QStringLiteral("Хранилище источников заполнено."));
    // An error that is already a MeetingRecordingError must come back equal and not be wrapped a
    // second time.
    EXPECT_EQ(mapped(limit), limit);

    const auto speech = mapped(WhisperError::modelMissing("m", "/nowhere"));
    // The expected error is built afresh, so equality has to compare the contents of the wrapped
    // error and not its identity.
    EXPECT_EQ(speech,
              MeetingRecordingError::transcriptionRuntime(WhisperError::modelMissing("m", "/nowhere")));
    EXPECT_EQ(speech.errorDescription(), WhisperError::modelMissing("m", "/nowhere").errorDescription());

    const auto recorder = mapped(RecorderError(RecorderError::Case::microphonePermissionDenied));
    EXPECT_EQ(recorder.kind(), MeetingRecordingError::Case::recorder);
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(recorder.recorderError());
    EXPECT_EQ(*recorder.recorderError(), RecorderError::Case::microphonePermissionDenied);
    EXPECT_EQ(recorder.errorDescription(),
              RecorderError(RecorderError::Case::microphonePermissionDenied).userText());

    const auto server = mapped(APIError::httpStatus(503, 0, std::nullopt));
    EXPECT_EQ(server, MeetingRecordingError::api(APIError::httpStatus(503, 0, std::nullopt)));
    EXPECT_EQ(server.errorDescription(), APIError::httpStatus(503, 0, std::nullopt).errorDescription());

    // Anything else becomes unexpected with its text, shown only when it reads as a sentence.
    const auto plain = mapped(std::runtime_error("Диск отключился посреди записи"));
    EXPECT_EQ(plain, MeetingRecordingError::unexpected(QStringLiteral("Диск отключился посреди записи")));
    EXPECT_EQ(plain.errorDescription(), QStringLiteral("Диск отключился посреди записи"));
    const auto decoding =
        mapped(sorvel::DecodingError(sorvel::DecodingError::Kind::keyNotFound, {}, QStringLiteral("no key")));
    // The decoder's own text, "no key", must not reach the user, so the kind is unexpected but the
    // description is the fallback.
    EXPECT_EQ(decoding.kind(), MeetingRecordingError::Case::unexpected);
    EXPECT_EQ(decoding.errorDescription(), tryAgain);
    // A null exception pointer is accepted input, although rethrowing one would be undefined.
    EXPECT_EQ(MeetingRecordingError::map(nullptr).errorDescription(), tryAgain);
}

TEST(MeetingRecordingError, TextsAndEquality) {
    // Each row pairs an error with the full text to show. The two rows with the unexpected kind
    // and no readable Russian sentence share the fallback, while a Russian sentence passes through
    // unchanged.
    const struct {
        MeetingRecordingError error;
        QString expected;
    } cases[] = {
        {MeetingRecordingError::recordingFileMissing(QStringLiteral("abc")), fileMissing},
        {MeetingRecordingError::sourceLimitReached(QStringLiteral("Лимит: 10 источников")),
         QStringLiteral("Лимит: 10 источников")},
        {MeetingRecordingError::unexpected({}), tryAgain},
        {MeetingRecordingError::unexpected(QStringLiteral("The Internet connection appears to be offline.")),
         tryAgain},
        {MeetingRecordingError::unexpected(QStringLiteral("Запись прервалась")),
         QStringLiteral("Запись прервалась")},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::cancelled()),
         WhisperError::cancelled().errorDescription()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        // Both accessors must agree, so callers may use either one for display.
        EXPECT_EQ(c.error.userText(), c.expected);
    }
    EXPECT_FALSE(MeetingRecordingError::recordingFileMissing(QStringLiteral("a")) ==
                 MeetingRecordingError::recordingFileMissing(QStringLiteral("b")));
    // The payload is "a" on both sides and only the kind differs, so equality must look at the
    // kind as well as the text.
    EXPECT_FALSE(MeetingRecordingError::recordingFileMissing(QStringLiteral("a")) ==
                 MeetingRecordingError::unexpected(QStringLiteral("a")));
    EXPECT_EQ(MeetingRecordingError::recorder(RecorderError::Case::writerFailed),
              MeetingRecordingError::recorder(RecorderError::Case::writerFailed));
}

// Gives each test a registry under the temporary home and metadata for one session, with nothing
// written to disk by the fixture itself.
class RecordingFilesTest : public sorvel::test::HomeTest {
protected:
    // Declared before the client because members are initialised in declaration order and the
    // client is built from this registry.
    sorvel::recorder::RecordingFileRegistry registry{
        QDir(home.path()).filePath(QStringLiteral("Recordings"))};
    MeetingRecordingFilesClient files = MeetingRecordingFilesClient::live(registry);
    // The identifier is fixed, so expected paths and errors can be derived from it; tests edit
    // this copy to drop tracks.
    sorvel::recorder::RecordingSessionMetadata session = sorvel::recorder::RecordingFileRegistry::metadata(
        {QStringLiteral("5b7e6c1e-0c8f-4a57-9d1f-3c1b2a0e9f10")}, {}, QDateTime::currentDateTimeUtc());
};

TEST_F(RecordingFilesTest, AnUnlistedMixedTrackIsAMissingRecordingFile) {
    // Removes only the listing in the metadata. The lookup has to fail on that alone, before any
    // question of what is on disk.
    session.trackRelativePaths.erase(sorvel::recorder::RecordingTrackKind::mixed);
    // Wrapping both calls as void functions discards their different return types, so one loop can
    // demand the same error from each.
    for (const auto& call : {std::function<void()>([&] { files.mixedAudioFileURL(session); }),
                             std::function<void()>([&] { files.mixedAudioFileSizeBytes(session); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const MeetingRecordingError& error) {
            EXPECT_EQ(error, MeetingRecordingError::recordingFileMissing(session.id.rawValue));
            EXPECT_EQ(error.errorDescription(), fileMissing);
        }
    }
}

TEST_F(RecordingFilesTest, TheMixedTracksSizeAndTheSeparateTracks) {
    // The path is available before the session directory has been prepared here, so asking for it
    // does not prove that the recording exists.
    const QString mixed = files.mixedAudioFileURL(session);
    EXPECT_EQ(mixed, registry.paths(session.id).directoryURL + QStringLiteral("/mixed-whisper.m4a"));
    // Listed but not on disk: the file system's own error.
    EXPECT_THROW(files.mixedAudioFileSizeBytes(session), sorvel::ForeignError);
    // QFile does not create parent directories, so the session directory has to exist before the
    // file can be opened for writing.
    registry.prepareSessionDirectory(session.id);
    QFile file(mixed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing flushes the buffered bytes; a size read before this could be less than 1234.
    file.close();
    EXPECT_EQ(files.mixedAudioFileSizeBytes(session), 1234);

    const auto both = files.separateTrackURLs(session);
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->first.endsWith(QStringLiteral("/microphone.caf")));
    EXPECT_TRUE(both->second.endsWith(QStringLiteral("/system.m4a")));
    // With one of the two tracks unlisted the answer is no pair at all, so a caller never gets a
    // half-filled pair.
    session.trackRelativePaths.erase(sorvel::recorder::RecordingTrackKind::system);
    EXPECT_EQ(files.separateTrackURLs(session), std::nullopt);
}

// Builds an equal value on each call, which lets the stream tests compare what they receive by
// equality.
WhisperRuntimeReadiness readyRuntime() {
    return {
        sorvel::whisper::WhisperRuntimeConfiguration(QStringLiteral("m"), QStringLiteral("/models"), false),
        {sorvel::whisper::WhisperRuntimeState::Ready{QStringLiteral("m")}}};
}

// Every value of the stream until it ends, and how it ended.
QCoro::Task<std::pair<std::vector<WhisperRuntimeReadiness>, std::exception_ptr>>
drain(sorvel::whisper::WhisperRuntimePreparationStream stream) {
    // Lives outside the try block so that values received before a failure are still returned with
    // the exception.
    std::vector<WhisperRuntimeReadiness> values;
    try {
        for (;;) {
            auto next = stream.next();
            auto value = co_await std::move(next);
            // An empty optional is the normal end of the stream; a failure arrives as an exception
            // from the await instead.
            if (!value) break;
            values.push_back(*value);
        }
    } catch (...) {
        co_return std::pair{values, std::current_exception()};
    }
    // A null exception pointer tells the caller that the stream ended without an error.
    co_return std::pair{values, std::exception_ptr()};
}

// Finishes without suspending, unlike the two coroutines below, which need a running event loop to
// complete.
QCoro::Task<WhisperRuntimeReadiness> readyNow() {
    co_return readyRuntime();
}

QCoro::Task<WhisperRuntimeReadiness> readyLater() {
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
    co_await pause;
    co_return readyRuntime();
}

// Throws only after a suspension, so the failure has to travel through the stream and cannot
// surface from the call that created it.
QCoro::Task<WhisperRuntimeReadiness> failLater() {
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
    co_await pause;
    throw WhisperError::modelLoadFailed("m", "broken");
}

// Looks at the token every 5 ms and sets the flag just before ending as cancelled. Both parameters
// are taken by value, so the coroutine frame keeps its own copies while it is suspended, whatever
// happens to the caller's locals.
QCoro::Task<WhisperRuntimeReadiness> prepareUntilStopped(std::stop_token stop,
                                                         std::shared_ptr<bool> stopped) {
    while (!stop.stop_requested()) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await pause;
    }
    *stopped = true;
    throw WhisperError::cancelled();
}

TEST(TranscriptionRuntimeClient, AOneShotPreparationStreamsOneReadinessOrItsError) {
    int calls = 0;
    // The counter is captured by reference, so it must outlive this client and any preparation it
    // starts.
    const auto succeeding = MeetingTranscriptionRuntimeClient::oneShot(readyNow, [&](std::stop_token) {
        ++calls;
        return readyLater();
    });
    // Two rounds on the same client show that its result is not cached: the count is 1 after the
    // first stream and 2 after the second.
    for (int round = 1; round <= 2; ++round) {
        const auto [values, error] = sorvel::test::runTask(drain(succeeding.prepare()));
        EXPECT_EQ(values, std::vector{readyRuntime()});
        EXPECT_FALSE(error);
        EXPECT_EQ(calls, round); // each stream runs its own preparation
    }

    const auto failing =
        MeetingTranscriptionRuntimeClient::oneShot(readyNow, [](std::stop_token) { return failLater(); });
    const auto [values, error] = sorvel::test::runTask(drain(failing.prepare()));
    EXPECT_TRUE(values.empty());
    // Guards the rethrow below, which is undefined for a null exception pointer.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), WhisperError);

    // A consumer that goes away stops the preparation.
    auto stopped = std::make_shared<bool>(false);
    const auto abandoned = MeetingTranscriptionRuntimeClient::oneShot(
        readyNow, [stopped](std::stop_token stop) { return prepareUntilStopped(stop, stopped); });
    {
        // The stream's lifetime is the inner block. Leaving the block destroys it, and that
        // destruction alone must request the stop.
        auto stream = abandoned.prepare();
        // Several 5 ms polls fit in these 20 ms, so a stop requested too early would show up in
        // the flag while the stream is still held.
        sorvel::test::spin(std::chrono::milliseconds(20));
        EXPECT_FALSE(*stopped);
    }
    // The preparation notices the stop only at its next poll, so the flag is awaited here and not
    // read at once.
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return *stopped; }));
}

// These tests write to the standard defaults, so they depend on the base fixture's own home to
// start without names from another test.
class SpeakerDirectoryTest : public sorvel::test::HomeTest {};

TEST_F(SpeakerDirectoryTest, RemembersTypedNamesNewestFirst) {
    const MeetingSpeakerDirectory directory;
    EXPECT_TRUE(directory.knownNames().isEmpty());
    // The rows build on each other and cannot be reordered. For example, after "Анна Петрова" and
    // "Иван", typing "АННА петрова" replaces the first spelling and moves it to the front, giving
    // "АННА петрова", "Иван". The placeholder names are ignored only in their exact spelling: "Вы"
    // changes nothing, but "вы" is stored as a typed name.
    const struct {
        const char* typed;
        QStringList after;
    } steps[] = {
        {"  Анна Петрова \n", {"Анна Петрова"}},
        {"Иван", {"Иван", "Анна Петрова"}},
        {"АННА петрова", {"АННА петрова", "Иван"}},
        {"Собеседник 2", {"АННА петрова", "Иван"}},
        {"Вы", {"АННА петрова", "Иван"}},
        {"Не определён", {"АННА петрова", "Иван"}},
        {"Microphone", {"АННА петрова", "Иван"}},
        {" \t ", {"АННА петрова", "Иван"}},
        {"собеседник 2", {"собеседник 2", "АННА петрова", "Иван"}},
        {"вы", {"вы", "собеседник 2", "АННА петрова", "Иван"}},
        {"ИВАН", {"ИВАН", "вы", "собеседник 2", "АННА петрова"}},
        // Case folding, not lower-casing: the final sigma is one letter with the other sigma.
        {"Σίσυφος", {"Σίσυφος", "ИВАН", "вы", "собеседник 2", "АННА петрова"}},
        {"ΣΊΣΥΦΟΣ", {"ΣΊΣΥΦΟΣ", "ИВАН", "вы", "собеседник 2", "АННА петрова"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        directory.remember(QString::fromUtf8(step.typed));
        EXPECT_EQ(directory.knownNames(), step.after);
    }
    // The standard defaults hold them.
    EXPECT_EQ(directory.storePath(), sorvel::UserDefaults::pathForSuite(QStringLiteral(SORVEL_APP_ID)));
    EXPECT_TRUE(QFile::exists(directory.storePath()));
}

TEST_F(SpeakerDirectoryTest, KeepsTheNewestSixty) {
    const MeetingSpeakerDirectory directory(QStringLiteral("sorvel.test.speakers"));
    // Fills the list exactly to its limit, leaving "Имя 60" in front and "Имя 1" at the back.
    for (int i = 1; i <= 60; ++i)
        directory.remember(QStringLiteral("Имя %1").arg(i));
    ASSERT_EQ(directory.knownNames().size(), 60);
    // Repeating a stored name only moves it, so the size stays 60 and the oldest name, "Имя 1", is
    // not pushed out.
    directory.remember(QStringLiteral("Имя 30"));
    EXPECT_EQ(directory.knownNames().size(), 60);
    EXPECT_EQ(directory.knownNames().front(), QStringLiteral("Имя 30"));
    EXPECT_EQ(directory.knownNames().back(), QStringLiteral("Имя 1"));
    // A new name would be the 61st, so the oldest, "Имя 1", is dropped and "Имя 2" becomes the
    // last.
    directory.remember(QStringLiteral("Новое"));
    EXPECT_EQ(directory.knownNames().size(), 60);
    EXPECT_EQ(directory.knownNames().front(), QStringLiteral("Новое"));
    EXPECT_EQ(directory.knownNames().back(), QStringLiteral("Имя 2"));
    EXPECT_EQ(directory.storePath(),
              sorvel::UserDefaults::pathForSuite(QStringLiteral("sorvel.test.speakers")));
    // The default directory uses another store, so the sixty names in this suite must not appear
    // there.
    EXPECT_TRUE(MeetingSpeakerDirectory().knownNames().isEmpty());
}

TEST_F(SpeakerDirectoryTest, ASuiteThatCannotBeAFileFallsBackToTheStandardDefaults) {
    const QString standard = sorvel::UserDefaults::pathForSuite(QStringLiteral(SORVEL_APP_ID));
    // Covers an empty name, path separators, the dot names, control characters and a name of 300
    // characters, longer than common file systems allow. The literal with the embedded null keeps
    // its full length, since QStringLiteral takes the size from the array and does not stop at the
    // null.
    for (const QString& suite :
         {QString(), QStringLiteral("/"), QStringLiteral(".."), QStringLiteral("."),
          QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("bad\nname"),
          QStringLiteral("nul\u0000x"), QString(300, QLatin1Char('n'))}) {
        SCOPED_TRACE(suite.toStdString());
        const MeetingSpeakerDirectory directory(suite);
        EXPECT_EQ(directory.storePath(), standard);
        directory.remember(QStringLiteral("Из набора"));
        // Reads through a separately built default directory, so the name must have reached the
        // shared store and not just the object that wrote it.
        EXPECT_EQ(MeetingSpeakerDirectory().knownNames().front(), QStringLiteral("Из набора"));
    }
    // The standard file must be the only one in its directory; a suite that had made its own file
    // there would show up as a second entry.
    EXPECT_EQ(QDir(QFileInfo(standard).path()).entryList(QDir::Files),
              QStringList{QFileInfo(standard).fileName()});
}

TEST_F(SpeakerDirectoryTest, AnythingButAListOfTextsReadsAsNoNames) {
    const MeetingSpeakerDirectory directory;
    // A lone text, a number, a mixed list and a map. In the mixed list one wrong element spoils
    // the whole value: "Анна" is not salvaged from it.
    const QVariant stored[] = {QStringLiteral("Анна"), 5, QVariantList{QStringLiteral("Анна"), 5},
                               QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}};
    for (const auto& value : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        // Writes past the directory, straight under its key, because remember cannot produce these
        // malformed values.
        sorvel::UserDefaults::standard()->setValue(QLatin1String(MeetingSpeakerDirectory::namesKey), value);
        EXPECT_TRUE(directory.knownNames().isEmpty());
    }
    // What is stored under another key is left alone by a remember.
    sorvel::UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.other"), true);
    // The key still holds the map from the last round. Remembering a name replaces that unreadable
    // value with a fresh list of one.
    directory.remember(QStringLiteral("Анна"));
    EXPECT_EQ(directory.knownNames(), QStringList{QStringLiteral("Анна")});
    EXPECT_EQ(sorvel::UserDefaults::standard()->value(QStringLiteral("sorvel.proto.other")), true);
}

} // namespace
