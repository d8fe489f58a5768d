/*
 * Exercises the diagnostic side of recording: delivery of journal events, the text for track
 * statistics and errors, one-time failure reports, and the list of processes using audio. The text
 * tests are tables of input and exact expected line, so a change of wording or rounding shows up
 * there. The journal calls its handler on a thread of its own, and the collectors here guard what
 * they gather with a mutex. The last test needs a running PulseAudio fixture and a real player
 * process.
 */
#include "JournalLog.h"
#include "SorvelRecorder/AudioProcessRegistry.h"
#include "SorvelRecorder/CaptureErrorText.h"
#include "SorvelRecorder/CaptureFailureReporter.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelRecorder/TrackStats.h"
#include "SorvelStorage/SorvelError.h"
#include "support/PulseAudioFixture.h"

#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sorvel::recorder;
using sorvel::ForeignError;
using sorvel::test::JournalLog;
using sorvel::test::waitUntil;

// Matching is exact, including letter case: "Микрофон" with a capital is rejected, and so is an
// empty string.
TEST(CaptureJournalTest, SidesReadFromTheirRawValuesOnly) {
    EXPECT_EQ(CaptureEvent::sideFromRawValue("микрофон"), CaptureEvent::Side::microphone);
    EXPECT_EQ(CaptureEvent::sideFromRawValue("звук встречи"), CaptureEvent::Side::systemAudio);
    EXPECT_EQ(CaptureEvent::sideFromRawValue("запись"), CaptureEvent::Side::session);
    EXPECT_EQ(CaptureEvent::sideFromRawValue("Микрофон"), std::nullopt);
    EXPECT_EQ(CaptureEvent::sideFromRawValue(""), std::nullopt);
}

TEST(CaptureJournalTest, DropsEventsWithoutHandlerAndKeepsOrderOnItsQueue) {
    CaptureJournal journal;
    // With no handler set, the event is discarded rather than held. Were it kept, "lost" would
    // come ahead of "0" in the list compared below.
    journal.deliver(CaptureEvent::Side::session, CaptureEvent::Level::info, "lost");
    std::mutex lock;
    QStringList seen;
    bool onQueue = true;
    const QThread* caller = QThread::currentThread();
    journal.setHandler([&](const CaptureEvent& event) {
        const std::lock_guard guard(lock);
        seen << event.text;
        // The flag accumulates, so a single event on the caller's thread or on a wrongly named one
        // leaves it false for good.
        onQueue = onQueue && QThread::currentThread() != caller &&
                  QThread::currentThread()->objectName() == QStringLiteral("sorvel.journal");
    });
    for (int i = 0; i < 50; ++i)
        journal.deliver(CaptureEvent::Side::microphone, CaptureEvent::Level::info, QString::number(i));
    // The lock is taken anew for each poll and released in between, so the handler can append
    // while this thread waits.
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard guard(lock);
        return seen.size() == 50;
    }));
    QStringList expected;
    for (int i = 0; i < 50; ++i)
        expected << QString::number(i);
    const std::lock_guard guard(lock);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(onQueue);
}

TEST(TrackStatsTest, LineShowsPiecesUnderTheirConditions) {
    // A fixed moment is passed to line() as the present, so the age of the last buffer does not
    // depend on how fast the test runs.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        TrackStats stats;
        const char* line;
    };
    // Rounding differs by piece. 120000 frames at 48000 Hz are 2.5 s and show as 3, and 0.2505 s
    // of padding shows as 251 ms, but a last buffer 2900 ms old shows as 2 s. With a sample rate
    // of 0 the frames add nothing and the stored 1.49 s is used. Any padding above zero is
    // printed, even when it rounds to 0 ms. Designated initializers must follow the declaration
    // order of the TrackStats fields, so reordering those fields breaks this table.
    const Case cases[] = {
        {{}, "буферов 0 · звука 0 с"},
        {{.sampleRate = 48000, .buffers = 3, .frames = 48000 * 5 / 2}, "буферов 3 · звука 3 с"},
        {{.sampleRate = 0, .buffers = 1, .frames = 999999, .seconds = 1.49}, "буферов 1 · звука 1 с"},
        {{.buffers = 2, .seconds = 4, .lastAt = now.addMSecs(-2900)},
         "буферов 2 · звука 4 с · последний буфер 2 с назад"},
        {{.buffers = 2, .seconds = 4, .dropped = 7, .padded = 0.0004},
         "буферов 2 · звука 4 с · отброшено 7 · досыпано тишины 0 мс"},
        {{.buffers = 1, .seconds = 1, .padded = 0.2505}, "буферов 1 · звука 1 с · досыпано тишины 251 мс"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stats.line(now), QString::fromUtf8(c.line));
}

TEST(CaptureErrorTextTest, FourCharCodesAndStreamNames) {
    EXPECT_EQ(CaptureErrorText::fourCharCode(0x77686174), QStringLiteral("what"));
    // These fail for different reasons: zero or DEL bytes, a negative value, and a number wider
    // than 32 bits.
    for (int64_t code :
         {int64_t(0), int64_t(-1), int64_t(0x7F414141), int64_t(0x1FFFFFFFF), int64_t(0x41414100)})
        EXPECT_EQ(CaptureErrorText::fourCharCode(code), std::nullopt) << code;
    EXPECT_EQ(CaptureErrorText::name(-3801), QStringLiteral("доступ не дан"));
    EXPECT_EQ(CaptureErrorText::name(-3821), QStringLiteral("остановлен системой"));
    // -3820 is unnamed although its neighbour -3821 has a name, so names must be looked up code by
    // code, not by range.
    EXPECT_EQ(CaptureErrorText::name(-3820), QStringLiteral("неизвестный код"));
    EXPECT_EQ(CaptureErrorText::name(-3800), QStringLiteral("неизвестный код"));
}

TEST(CaptureErrorTextTest, DescribesEveryKindOfError) {
    const std::string plain = "plain";
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    // The error's type picks the form, and exception_ptr lets unrelated types share one table. The
    // stream domain is shortened to SCStream and gets a name in brackets. The status domain adds
    // the four characters only when they are printable: 0x77686174 is 2003329396 and spells
    // 'what', while -50 stays a bare number. Message texts such as "no entity" and "plain" are
    // left out of the result.
    const Case cases[] = {
        {std::make_exception_ptr(RecorderError(RecorderError::Case::writerFailed)),
         "RecorderError.writerFailed"},
        {std::make_exception_ptr(ForeignError(CaptureErrorText::streamErrorDomain, -3817, {})),
         "SCStream -3817 (остановлен пользователем)"},
        {std::make_exception_ptr(ForeignError(CaptureErrorText::streamErrorDomain, -3820, {})),
         "SCStream -3820 (неизвестный код)"},
        {std::make_exception_ptr(ForeignError(CaptureErrorText::statusErrorDomain, 0x77686174, {})),
         "NSOSStatusErrorDomain 2003329396 'what'"},
        {std::make_exception_ptr(ForeignError(CaptureErrorText::statusErrorDomain, -50, {})),
         "NSOSStatusErrorDomain -50"},
        {std::make_exception_ptr(ForeignError("pulseaudio", 5, "no entity")), "pulseaudio 5"},
        {std::make_exception_ptr(std::runtime_error(plain)), "exception 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureErrorText::describe(c.error), QString::fromUtf8(c.text));
}

// The raw value is spelled like the enumerator, so renaming a case changes the string as well.
// Unknown strings give nullopt, and the text for the user is separate from the raw value.
TEST(RecorderErrorTest, RawValuesAreCaseNames) {
    EXPECT_EQ(RecorderError(RecorderError::Case::noAudioSourceSelected).rawValue(), "noAudioSourceSelected");
    EXPECT_EQ(RecorderError(RecorderError::Case::recoveryFailed).rawValue(), "recoveryFailed");
    EXPECT_EQ(RecorderError::fromRawValue("captureStopUnconfirmed"),
              RecorderError::Case::captureStopUnconfirmed);
    EXPECT_EQ(RecorderError::fromRawValue("nope"), std::nullopt);
    EXPECT_EQ(RecorderError(RecorderError::Case::recoveryFailed).userText(),
              "Не удалось сохранить или восстановить метаданные записи.");
}

// Gathers the cases a reporter hands over. Its handler captures this, so the log has to exist for
// as long as the reporter may still call it.
class FailureLog {
public:
    explicit FailureLog(CaptureFailureReporter& reporter) { arm(reporter); }
    // Can be called again on the same reporter. Earlier entries stay, so seen() returns the
    // history across armings.
    void arm(CaptureFailureReporter& reporter) {
        reporter.setHandler([this](RecorderError error) {
            const std::lock_guard guard(m_lock);
            m_seen.push_back(error.value());
        });
    }
    std::vector<RecorderError::Case> seen() {
        // Waits a fixed time instead of for an expected count, so that a surplus report has time
        // to arrive and fail the comparison. The lock is taken only afterwards, leaving the
        // handler free to append meanwhile.
        sorvel::test::spin(std::chrono::milliseconds(50));
        const std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::vector<RecorderError::Case> m_seen;
};

TEST(CaptureFailureReporterTest, ReportsTheFirstFailurePerArming) {
    using Case = RecorderError::Case;
    CaptureFailureReporter reporter;
    reporter.report(Case::captureFailed); // no handler: consumed, lost
    FailureLog log(reporter);
    reporter.report(Case::writerFailed);
    reporter.report(Case::captureFailed);
    EXPECT_EQ(log.seen(), std::vector{Case::writerFailed});
    // Setting a handler again opens the reporter for one more failure. captureFailed now passes
    // and the writerFailed after it is dropped, the reverse of the first round.
    log.arm(reporter);
    reporter.report(Case::captureFailed);
    reporter.report(Case::writerFailed);
    EXPECT_EQ(log.seen(), (std::vector{Case::writerFailed, Case::captureFailed}));
}

TEST(CaptureFailureReporterTest, AFailureBeforeAnyHandlerLeavesTheReporterSpent) {
    using Case = RecorderError::Case;
    CaptureFailureReporter reporter;
    reporter.setHandler(nullptr);
    reporter.report(Case::writerFailed);
    // Building the log installs a handler, which arms the reporter afresh. The writerFailed
    // reported under the null handler is not replayed, so captureFailed is the only entry.
    FailureLog log(reporter);
    reporter.report(Case::captureFailed);
    EXPECT_EQ(log.seen(), std::vector{Case::captureFailed});
}

TEST(AudioProcessRegistryTest, ListsTheServersClientProcesses) {
    sorvel::test::PulseAudioFixture pulse;
    // Five seconds of sound keep the player connected while the wait below polls for its process
    // id.
    sorvel::test::Tone{.seconds = 5, .channels = 2}.writeWav(pulse.folder() + "/tone.wav");
    const auto player = pulse.play(pulse.folder() + "/tone.wav");
    // The player needs a moment to connect to the server, so its id is polled for rather than
    // checked once.
    ASSERT_TRUE(waitUntil([&] {
        return AudioProcessRegistry::processIdentifiersWithAudio().contains(int32_t(player->pid()));
    }));
    pulse.stop();
    // With the server stopped, the registry must return an empty set rather than the ids it listed
    // before.
    EXPECT_TRUE(AudioProcessRegistry::processIdentifiersWithAudio().isEmpty());
}

} // namespace
