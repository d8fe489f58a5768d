// Live captions: refusals, starts, the final pass and what it saves, overlapping sessions, on a
// scripted transcriber over a fed source.

#include "CaptionsFixture.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionRuntimeState;

// Speech-level samples (RMS 0.05), enough for the final pass to hear.
std::vector<float> speech(double seconds) {
    // A constant signal has its own value as its RMS, so filling with 0.05 gives that level
    // exactly. One second is 16000 samples: speech(1.5) makes 24000, and the cast drops a fraction
    // of a sample.
    return std::vector<float>(std::size_t(seconds * 16000), 0.05f);
}

// Drives the captions through start() and stop() and checks what reaches the panel, the consent
// list, the library and the recorded calls. Start and stop take effect in part at once and in part
// in work that settle() runs, so where a check stands relative to settle() is part of what it
// proves.
class LiveCaptionsTest : public CaptionsTest {
protected:
    // The captions exist before a test body begins, but the transcriber does not: live stays null
    // until a start is accepted.
    LiveCaptionsTest() { make(); }

    // Feeds audio and lets one refresh run.
    void refresh(double seconds) {
        // Audio goes in before the clock moves, so the refresh that the clock lets through has it
        // to transcribe. settle() then runs that work to its end, and the draft can be read as
        // soon as this returns.
        source->feed(speech(seconds));
        clock.advance(whisper::WhisperLiveTranscriber::refresh);
        settle();
    }
    // The text of the record the final pass saved.
    [[nodiscard]] QString recordText(int item) const {
        // A record of one turn gives its text unchanged; further turns follow on lines of their
        // own, so a text split by mistake no longer equals the expected one.
        QStringList lines;
        for (const proto::Turn& turn : library.turns(item))
            lines.append(turn.text);
        return lines.join(QLatin1Char('\n'));
    }
};

// Both states count as the model being in memory: refusing only when it is ready would let
// captions start while it is still loading.
TEST_F(LiveCaptionsTest, TheMeetingModelRefusesCaptionsWhilePreparingOrLoaded) {
    for (const BatchTranscriptionRuntimeState& state :
         {BatchTranscriptionRuntimeState::preparing({}), BatchTranscriptionRuntimeState::ready()}) {
        // The captions look at this state when start() is called, so setting it just before the
        // call is enough.
        batch = state;
        captions->start();
        EXPECT_FALSE(captions->running());
        EXPECT_EQ(captions->failureText(),
                  QStringLiteral("Живые субтитры недоступны, пока загружена модель встреч"));
        // A refusal leaves no trace of a session: no identifier, no panel, and further down no
        // sound and no consent entry.
        EXPECT_TRUE(captions->agentSessionIDText().isEmpty());
        EXPECT_EQ(window.panel(), nullptr);
    }
    // One notice for each of the two refused starts. The second is not swallowed for repeating the
    // first.
    EXPECT_EQ(calls->notices,
              QStringList(2, QStringLiteral("Живые субтитры недоступны, пока загружена модель встреч")));
    EXPECT_EQ(journal().count(QStringLiteral("действие · субтитры: не запущены - загружена модель встреч")),
              2);
    EXPECT_TRUE(calls->sounds.isEmpty());
    EXPECT_FALSE(consentHasCaptions());
    EXPECT_EQ(live, nullptr) << "the transcriber was made for a refused start";

    // A failed model takes up nothing, so the same object now starts. The start also clears the
    // failure text that the refusals left behind.
    batch = BatchTranscriptionRuntimeState::failed(proto::BatchTranscriptionRuntimeFailure::notReady());
    captions->start();
    EXPECT_TRUE(captions->running());
    EXPECT_TRUE(captions->failureText().isEmpty());
}

// Follows one session from the open sound to the saved record, then checks that a repeated stop
// and a repeated start do nothing.
TEST_F(LiveCaptionsTest, ASessionShowsItsCaptionsAndSavesTheFinalTranscription) {
    scripted.state->answer = [](const std::vector<float>&) { return QStringLiteral("черновик"); };
    captions->start();
    ASSERT_TRUE(captions->running());
    EXPECT_EQ(calls->sounds, QStringList{QStringLiteral("event_open")});
    const QString id = captions->agentSessionIDText();
    // The identifier is a lower-case UUID without braces, the form under which the consent list
    // has to find it again.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    // Being listed as a live source and being allowed are separate: the session is in the list at
    // once while isAllowed() stays false.
    EXPECT_TRUE(consent.contains({proto::AgentLiveSource::Kind::captions, id}));
    EXPECT_FALSE(consent.isAllowed());
    // Starting counts as one change of session and ending as another, hence 1 here and 2 after the
    // stop.
    EXPECT_EQ(calls->sessionChanges, 1);
    ASSERT_NE(window.panel(), nullptr);
    EXPECT_TRUE(scripted.leaseHeld());

    refresh(1.0);
    // The two calls feed 1.0 and 1.5 seconds, 2.5 in all, while the clock moves by two whole
    // refresh intervals.
    refresh(1.5);
    EXPECT_EQ(captions->draft(), QStringLiteral("черновик"));
    EXPECT_EQ(captions->visible(), QStringLiteral("черновик"));
    EXPECT_EQ(captions->clock(), QStringLiteral("00:03"));
    // Elapsed time follows the clock and not the audio: two advances give 3.0 seconds although 2.5
    // seconds were fed.
    EXPECT_EQ(captions->elapsed(), 3.0);

    // The record holds the final pass over the whole capture, not what the panel showed.
    scripted.state->answer = [](const std::vector<float>& samples) {
        // 16000 and 24000 samples make 40000. Any other length gets an empty answer, which would
        // leave nothing to save, so the record can appear only if the final pass heard both pieces
        // together.
        return samples.size() == 40000 ? QStringLiteral("Итог встречи. Решили перенести выпуск.") : QString();
    };
    captions->stop();
    // The final pass runs here. Until then the answer set above has not been asked for.
    settle();
    EXPECT_FALSE(captions->running());
    EXPECT_TRUE(captions->visible().isEmpty());
    EXPECT_EQ(captions->clock(), QStringLiteral("00:00"));
    EXPECT_TRUE(captions->agentSessionIDText().isEmpty());
    EXPECT_FALSE(consentHasCaptions());
    EXPECT_EQ(calls->sessionChanges, 2);
    EXPECT_EQ(calls->sounds, (QStringList{QStringLiteral("event_open"), QStringLiteral("event_close")}));
    ASSERT_EQ(calls->posts.size(), 1u);
    const int item = calls->posts[0].item;
    EXPECT_EQ(calls->posts[0].title, QStringLiteral("Субтитры сохранены"));
    // The count takes in spaces and full stops: "Итог встречи." is 13 characters, the space 1 and
    // "Решили перенести выпуск." 24, which makes 38.
    EXPECT_EQ(calls->posts[0].detail, QStringLiteral("38 знаков"));
    EXPECT_EQ(recordText(item), QStringLiteral("Итог встречи. Решили перенести выпуск."));
    EXPECT_EQ(library.item(item)->title, QStringLiteral("Субтитры · 14 декабря, 20:41"));
    // The record is opened once, under the same number that the post carries.
    EXPECT_EQ(calls->opened, std::vector<int>{item});
    EXPECT_TRUE(calls->notices.isEmpty());
    EXPECT_EQ(window.panel(), nullptr);
    EXPECT_FALSE(scripted.leaseHeld());

    // Once off, a stop changes nothing; a new start gets a new identifier.
    captions->stop();
    // Still one open and one close sound, so the extra stop did not end the session a second time.
    EXPECT_EQ(calls->sounds.size(), 2);
    captions->start();
    EXPECT_NE(captions->agentSessionIDText(), id);
    // Taken after the new start has played its sound; the start that follows meets a running
    // session and must add none.
    const int sounds = int(calls->sounds.size());
    captions->start();
    EXPECT_EQ(calls->sounds.size(), sounds);
}

// What the panel shows: its root's line of the captions.
QString panelLine(QQuickWindow* panel) {
    // Walks the item tree with a stack of its own, since the item that holds the line may sit at
    // any depth below the content item.
    std::vector<QQuickItem*> items{panel->contentItem()};
    while (!items.empty()) {
        QQuickItem* item = items.back();
        items.pop_back();
        // An item without the property gives an invalid QVariant and the walk goes on to its
        // children. An item whose line is empty still has a valid one and ends the walk.
        if (const QVariant line = item->property("shownText"); line.isValid()) return line.toString();
        for (QQuickItem* child : item->childItems())
            items.push_back(child);
    }
    // No item has the property. The null string differs from any draft with text in it, so the
    // comparison in the test fails instead of passing by accident.
    return {};
}

// A draft's audio ends inside a word, and large-v3-turbo looped on the half word: the panel showed
// «Меня зовут Даниил. Я Даниил. Я Даниил. Я Даниил.». The draft ends before the loop; the final
// pass, over audio that ends where the speaker stopped, is saved as it came.
TEST_F(LiveCaptionsTest, ADraftThatEndsInALoopIsShownWithoutIt) {
    // "Я Даниил." comes three times after the sentence that introduces it, and a lone "Я" is where
    // the audio broke off.
    const QString looped = QStringLiteral("Добрый день. Меня зовут Даниил. Я Даниил. Я Даниил. Я Даниил. Я");
    scripted.state->answer = [&](const std::vector<float>&) { return looped; };
    captions->start();
    ASSERT_NE(window.panel(), nullptr);
    refresh(1.5);
    // The loop goes as a whole: all three repeats and the cut word after them. The two sentences
    // before it stay untouched.
    EXPECT_EQ(captions->draft(), QStringLiteral("Добрый день. Меня зовут Даниил."));
    // The window is read as well, so a panel that took the raw answer past draft() would be
    // caught.
    EXPECT_EQ(panelLine(window.panel()), captions->draft());

    captions->stop();
    settle();
    ASSERT_EQ(calls->posts.size(), 1u);
    // The same answer comes back from the final pass and is saved with its repeats: the trimming
    // belongs to drafts alone.
    EXPECT_EQ(recordText(calls->posts[0].item), looped);
}

// Four endings that save nothing. Three of them mean that there was no speech and share one
// notice; a failing transcriber gets another, because there text was lost.
TEST_F(LiveCaptionsTest, WhatTheFinalPassGivesDecidesWhatIsSaved) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        QString answer;
        std::exception_ptr failure;
        QString notice;
    };
    // In the third row 0.2 seconds is 3200 samples, and the scripted answer would be worth saving
    // if it were asked for. The expected notice therefore shows that the answer was never used.
    const std::vector<Case> cases{
        {"blank text", speech(1), QStringLiteral("  \n "), nullptr,
         QStringLiteral("Речи не набралось - сохранять нечего")},
        {"a filler the model invents", speech(1), QStringLiteral("Продолжение следует..."), nullptr,
         QStringLiteral("Речи не набралось - сохранять нечего")},
        // No voiced stretch at all: not a broken session.
        {"no speech", speech(0.2), QStringLiteral("не дойдёт"), nullptr,
         QStringLiteral("Речи не набралось - сохранять нечего")},
        {"the transcriber fails", speech(1), QString(),
         std::make_exception_ptr(whisper::WhisperError::transcriptionFailed(QStringLiteral("decoder broke"))),
         QStringLiteral("Субтитры оборвались, текст не сохранён - причина в журнале")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->notices.clear();
        calls->posts.clear();
        // The answer is copied into the lambda, so the script does not depend on the table row it
        // was taken from.
        scripted.state->answer = [answer = c.answer](const std::vector<float>&) { return answer; };
        // A null pointer means no failure. It is set on every pass, so one row's failure cannot
        // reach the next.
        scripted.state->transcribeFailure = c.failure;
        captions->start();
        // The clock does not move after this, so no refresh is let through and the final pass
        // alone decides the outcome.
        source->feed(c.samples);
        captions->stop();
        settle();
        EXPECT_EQ(calls->notices, QStringList{c.notice});
        EXPECT_TRUE(calls->posts.empty());
        EXPECT_EQ(window.panel(), nullptr);
        EXPECT_FALSE(scripted.leaseHeld());
    }
    EXPECT_EQ(library.recordedCount(), 0);
    // Of the four cases one alone writes this line: a session without speech is an ordinary end
    // and no failure.
    const QStringList failures = journal().filter(QStringLiteral("субтитры: не удалось закончить - "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("ОТКАЗ · ")));
    // The transcriber's own words go to the journal; the notice shown to the user just points
    // there.
    EXPECT_TRUE(failures[0].contains(QStringLiteral("decoder broke"))) << failures[0].toStdString();
}

TEST_F(LiveCaptionsTest, AFailedStartTurnsEverythingOffWithItsShortMessage) {
    // A first session makes the transcriber.
    captions->start();
    captions->stop();
    settle();
    // The empty first session leaves a notice that nothing was saved. Without this clear the check
    // for no notices below would see it.
    calls->notices.clear();
    source->allowed = false;
    captions->start();
    // The refusal comes from the microphone request, which is answered after start() has returned,
    // so the state is read after settling.
    settle();
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(captions->failureText(), QStringLiteral("Нет доступа к микрофону"));
    EXPECT_EQ(window.panel(), nullptr);
    EXPECT_FALSE(consentHasCaptions());
    EXPECT_TRUE(captions->agentSessionIDText().isEmpty());
    // A failed start speaks through failureText() and adds no notice.
    EXPECT_TRUE(calls->notices.isEmpty());

    // A start while the transcriber already runs (for another owner) says so.
    source->allowed = true;
    // Starts the transcriber directly, past the captions, so they meet one that is busy with a
    // session they know nothing of.
    runTask(live->start());
    captions->start();
    settle();
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(captions->failureText(), QStringLiteral("Диктовка уже идёт"));
}

TEST_F(LiveCaptionsTest, AStopDuringTheStartLeavesNoCaptureRunning) {
    captions->start();
    captions->stop();
    settle();
    // While this event is unset the request for the microphone stays unanswered, which holds the
    // start in the middle.
    source->prompt = std::make_shared<async::Event>();
    captions->start();
    // The session counts as running, and its panel is up, before the microphone is granted.
    ASSERT_TRUE(captions->running());
    ASSERT_NE(window.panel(), nullptr);
    captions->stop();
    // The stop takes effect on the surface without waiting for the answer: state, panel and
    // consent are gone while the start still hangs.
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(window.panel(), nullptr);
    EXPECT_FALSE(consentHasCaptions());

    // The microphone is granted only now: the capture that starts is ended at once.
    source->prompt->set();
    settle();
    EXPECT_FALSE(live->isActive());
    EXPECT_FALSE(scripted.leaseHeld());
    // With deliver unset the source has nobody to hand audio to, so the late grant has left no
    // capture behind.
    EXPECT_FALSE(source->deliver);
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(library.recordedCount(), 0);
    // The first session had nothing to save; the second says nothing at all.
    EXPECT_EQ(calls->notices, QStringList{QStringLiteral("Речи не набралось - сохранять нечего")});
}

TEST_F(LiveCaptionsTest, AStartAfterAStopDuringASlowStartWaitsForItAndRuns) {
    // A first session makes the transcriber.
    captions->start();
    captions->stop();
    settle();
    source->prompt = std::make_shared<async::Event>();
    captions->start();
    captions->stop();
    captions->start();
    settle();
    ASSERT_TRUE(captions->running());
    // One request came from the first session and one from the start that was stopped. The newest
    // start has to wait its turn without making a third.
    EXPECT_EQ(source->accessRequests, 2) << "the third start asked the transcriber while the second held it";

    // The first start's answer ends its capture; then the second one starts.
    source->prompt->set();
    settle();
    EXPECT_TRUE(captions->failureText().isEmpty()) << captions->failureText().toStdString();
    EXPECT_TRUE(captions->running());
    // The prompt is still in place but already set, so the third request passes it without another
    // signal.
    EXPECT_EQ(source->accessRequests, 3);
    ASSERT_TRUE(live->isActive());
    EXPECT_NE(window.panel(), nullptr);
    EXPECT_TRUE(scripted.leaseHeld());
}

TEST_F(LiveCaptionsTest, AStartDuringAFinalPassWaitsForItAndKeepsItsPanel) {
    captions->start();
    source->feed(speech(2));
    scripted.state->answer = [](const std::vector<float>&) { return QStringLiteral("Первая сессия."); };
    // Holds the final pass of the first session open, so that the second start falls into it.
    scripted.state->gate = std::make_shared<async::Event>();
    captions->stop();
    ASSERT_NE(window.panel(), nullptr) << "the panel closed before the final pass";

    captions->start();
    ASSERT_TRUE(captions->running());
    // Kept to compare later: when the first session ends it would be easy to close the panel that
    // now belongs to the second.
    QQuickWindow* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    settle();
    // The transcriber still finishes the first session: the second waits for its microphone.
    EXPECT_EQ(source->accessRequests, 1);
    EXPECT_FALSE(live->isActive());

    // The first session's final pass ends; the second one starts after it.
    scripted.state->gate->set();
    // The gate is set before the pointer is dropped, or the test would have no way left to release
    // the waiting pass. Without a gate the second session's final pass runs straight through.
    scripted.state->gate.reset();
    settle();
    ASSERT_EQ(calls->posts.size(), 1u);
    EXPECT_EQ(recordText(calls->posts[0].item), QStringLiteral("Первая сессия."));
    // The same window and not merely some window: closing it and opening another would fail here.
    EXPECT_EQ(window.panel(), panel);
    EXPECT_TRUE(captions->running());
    EXPECT_TRUE(captions->failureText().isEmpty()) << captions->failureText().toStdString();
    ASSERT_TRUE(live->isActive());
    source->feed(speech(2));
    // Set after the first pass has ended and before the second stop, so each session's text can
    // come from its own final pass alone.
    scripted.state->answer = [](const std::vector<float>&) { return QStringLiteral("Вторая сессия."); };
    captions->stop();
    settle();
    ASSERT_EQ(calls->posts.size(), 2u);
    EXPECT_EQ(recordText(calls->posts[1].item), QStringLiteral("Вторая сессия."));
    EXPECT_EQ(window.panel(), nullptr);
}

// A start can be taken back while it still waits behind another session. It then has to vanish
// without ever asking for the microphone.
TEST_F(LiveCaptionsTest, AStopWhileWaitingForAFinalPassStartsNoCapture) {
    captions->start();
    source->feed(speech(2));
    scripted.state->answer = [](const std::vector<float>&) { return QStringLiteral("Первая сессия."); };
    scripted.state->gate = std::make_shared<async::Event>();
    captions->stop();
    captions->start();
    captions->stop();
    // The panel closes at this stop although the first session's final pass is still held: the
    // waiting session owned it.
    EXPECT_EQ(window.panel(), nullptr);

    scripted.state->gate->set();
    settle();
    // The first session is still saved; cancelling the second touches nothing of it.
    EXPECT_EQ(calls->posts.size(), 1u);
    // The one request is the first session's own.
    EXPECT_EQ(source->accessRequests, 1);
    EXPECT_FALSE(live->isActive());
    EXPECT_FALSE(scripted.leaseHeld());
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(window.panel(), nullptr);
}

} // namespace
} // namespace sorvel::test
