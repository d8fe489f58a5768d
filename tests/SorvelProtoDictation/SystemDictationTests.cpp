// System dictation's sessions on a scripted client whose answers the test releases in the order
// it chooses: the races a sound server cannot produce on demand, the texts and journal lines.

#include "DictationTestSupport.h"
#include "JournalFiles.h"
#include "SorvelProto/Dictation/Dictation.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/WhisperError.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <limits>

namespace sorvel::test {
namespace {

using proto::Dictation;
using proto::SystemDictationDelivery;
using Kind = proto::SystemDictationPhase::Kind;

// Each call waits on a gate of its own until the test opens it.
struct ScriptedSystemClient {
    // One State is shared by the test and the coroutines of the client, so a start that is still
    // waiting sees what the test changes later.
    struct State {
        std::map<quint64, std::shared_ptr<async::Event>> startGates;
        // Looked at only after the gate opens, so a test may set it at any time before it confirms
        // the start.
        std::exception_ptr startFailure;
        QString text = QStringLiteral("привет мир");
        bool confirmCancel = true;
        std::vector<quint64> started, finished, cancelled;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    proto::SystemDictationClient client() const {
        return {[state = state](whisper::DictationSessionID id, std::stop_token) -> QCoro::Task<> {
                    state->started.push_back(id.rawValue);
                    // The coroutine keeps its own pointer to the gate, so the gate lives as long
                    // as the wait, whatever happens to the map.
                    auto gate = std::make_shared<async::Event>();
                    state->startGates[id.rawValue] = gate;
                    co_await *gate;
                    if (state->startFailure) std::rethrow_exception(state->startFailure);
                },
                [state = state](whisper::DictationSessionID id) -> QCoro::Task<QString> {
                    state->finished.push_back(id.rawValue);
                    co_return QString(state->text);
                },
                [state = state](whisper::DictationSessionID id) -> QCoro::Task<bool> {
                    // The request is recorded before the answer, so a cancel that is not confirmed
                    // is still seen to have been asked for.
                    state->cancelled.push_back(id.rawValue);
                    co_return state->confirmCancel;
                }};
    }
    // The session must already have been started: at() throws for a number that has no gate. The
    // passes of the event loop let the resumed coroutine and whatever awaits it run before the
    // test looks at the phase.
    void confirmStart(quint64 id) {
        state->startGates.at(id)->set();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

class SystemDictationTest : public HomeTest {
protected:
    // The callbacks read the fixture's members when they are called and not when they are built,
    // so a test can change the delivery, the permission or the clock between sessions.
    SystemDictationTest() {
        proto::SystemDictationOutputClient output;
        output.canInsert = [this] { return canInsert; };
        output.deliver = [this](QString text) -> QCoro::Task<SystemDictationDelivery> {
            delivered.append(text);
            co_return SystemDictationDelivery(delivery);
        };
        proto::SystemDictationPresentationClient presentation{[this] { events.append("start"); },
                                                              [this] { events.append("stop"); },
                                                              [this] { events.append("pill"); },
                                                              [this] { events.append("access"); }};
        dictation = std::make_unique<Dictation>(scripted.client(), output, presentation, [this] { return uptime; });
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Times are cut off and other lines filtered out, so a test can compare the dictation lines
    // exactly and in order.
    [[nodiscard]] QStringList journal() const {
        return withoutTimes(readLines(proto::Trace::filePath())).filter(QStringLiteral("диктовка: "));
    }

    ScriptedSystemClient scripted;
    bool canInsert = true;
    SystemDictationDelivery delivery{SystemDictationDelivery::Kind::pasted, QStringLiteral("gedit")};
    QStringList delivered;
    QStringList events;
    double uptime = 100.0;
    // Declared last and so destroyed first, while the members its callbacks write to still exist.
    std::unique_ptr<Dictation> dictation;
};

TEST_F(SystemDictationTest, AHeldSessionIsRecordedRecognisedAndPasted) {
    dictation->startSystem();
    EXPECT_EQ(dictation->systemPhase().kind, Kind::starting);
    // The clock moves by hand: 100.25 - 100.0 gives the 250 ms that the journal is expected to
    // name below.
    uptime = 100.25;
    scripted.confirmStart(1);
    EXPECT_EQ(dictation->systemPhase().kind, Kind::recording);
    dictation->startSystem();
    EXPECT_EQ(scripted.state->started.size(), 1u) << "a second start while one runs does nothing";
    // The result tells whether there is nothing left to show: false here, after a paste, and true
    // in the last test, where a session is abandoned before its capture answers.
    EXPECT_TRUE(runTask(dictation->stopSystem()) == false) << "an outcome is there to show";
    EXPECT_EQ(delivered, QStringList{QStringLiteral("привет мир")});
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Вставил в gedit"));
    EXPECT_EQ(dictation->systemPhase().kind, Kind::idle);
    EXPECT_EQ(events, (QStringList{"start", "stop"}));
    // "привет мир" has 6 + 1 + 3 = 10 characters. The journal gets this number in place of the
    // words, which the check below the list confirms.
    EXPECT_EQ(journal(), (QStringList{QStringLiteral("состояние · диктовка: старт записи"),
                                      QStringLiteral("состояние · диктовка: захват пошёл через 250 мс"),
                                      QStringLiteral("состояние · диктовка: расшифровано знаков 10"),
                                      QStringLiteral("состояние · диктовка: вставил в gedit, знаков 10")}));
    EXPECT_FALSE(journal().join(' ').contains(QStringLiteral("привет"))) << "the text is never journalled";

    // A paste with no program name is one into the application's own window. The user reads the
    // application's name, while the journal says it was its own window.
    delivery = {SystemDictationDelivery::Kind::pasted, std::nullopt};
    dictation->startSystem();
    scripted.confirmStart(2);
    runTask(dictation->stopSystem());
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Вставил в SORVEL"));
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · диктовка: вставил в своё окно, знаков 10"))
        << journal().join(QLatin1Char('\n')).toStdString();

    // When the text could only be copied, the user is told that it is in the clipboard, and the
    // access request is raised as the last event.
    delivery = {SystemDictationDelivery::Kind::copied, std::nullopt};
    dictation->startSystem();
    scripted.confirmStart(3);
    runTask(dictation->stopSystem());
    EXPECT_EQ(dictation->landedText(), Dictation::copiedText());
    // In Linux words: no macOS pane, the settings row that says whether pasting works.
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Не удалось вставить текст. Он сохранён в буфере — проверь "
                                                      "«Работать во всех программах» в настройках."));
    EXPECT_EQ(events.last(), QStringLiteral("access"));
}

TEST_F(SystemDictationTest, WithoutInsertionNoSessionStarts) {
    // Insertion is asked about before anything else, so the refusal leaves the phase idle and the
    // client is never called. The access request comes first and the pill with the explanation
    // after it.
    canInsert = false;
    dictation->startSystem();
    EXPECT_EQ(dictation->systemPhase().kind, Kind::idle);
    EXPECT_EQ(dictation->landedText(), Dictation::permissionText());
    EXPECT_EQ(dictation->landedText(),
              QStringLiteral("Для автоматической вставки запусти SORVEL в сеансе X11."));
    EXPECT_EQ(events, (QStringList{"access", "pill"}));
    EXPECT_TRUE(scripted.state->started.empty()) << "the microphone is never touched";
}

TEST_F(SystemDictationTest, AStaleStartConfirmationAfterACancelChangesNothing) {
    dictation->startSystem();
    // The gate of session 1 is still closed here, so its start keeps waiting in the background
    // after the cancel is confirmed.
    dictation->cancelSystem();
    settle();
    EXPECT_EQ(dictation->systemPhase().kind, Kind::idle);
    EXPECT_EQ(scripted.state->cancelled, std::vector<quint64>{1});
    dictation->startSystem();
    ASSERT_EQ(dictation->systemPhase().session.rawValue, 2u);
    // The late answer belongs to session 1 while session 2 is starting. It must be matched by
    // session number: matched by phase alone, it would turn session 2 into a recording that had
    // not begun.
    scripted.confirmStart(1);
    EXPECT_EQ(dictation->systemPhase(), (proto::SystemDictationPhase{Kind::starting, {2}}));
    scripted.confirmStart(2);
    EXPECT_EQ(dictation->systemPhase().kind, Kind::recording);
    // Only session 2 may journal that the capture began; a second line would mean the stale answer
    // had been taken.
    EXPECT_EQ(journal().filter(QStringLiteral("захват пошёл")).size(), 1);
}

TEST_F(SystemDictationTest, AnUnconfirmedCancelAsksForARestartForGood) {
    dictation->startSystem();
    scripted.confirmStart(1);
    // Changed only after the recording runs, so the start succeeds and the refusal meets the
    // cancel alone.
    scripted.state->confirmCancel = false;
    dictation->cancelSystem();
    settle();
    EXPECT_EQ(dictation->systemPhase().kind, Kind::cancelling);
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Не удалось остановить диктовку — перезапусти SORVEL"));
    EXPECT_EQ(journal().last(), QStringLiteral("ОТКАЗ · диктовка: рекордер не подтвердил отмену сессии"));
    EXPECT_EQ(events.last(), QStringLiteral("pill"));
    // The cancelling phase is final here. A new start, a new cancel and a stop all leave it as it
    // is, since the recorder may still hold the old session.
    dictation->startSystem();
    dictation->cancelSystem();
    EXPECT_EQ(scripted.state->started.size(), 1u);
    EXPECT_FALSE(runTask(dictation->stopSystem()));
    EXPECT_EQ(dictation->systemPhase().kind, Kind::cancelling);
}

TEST_F(SystemDictationTest, AFailedStartIsReportedByTheStopAndTheCounterWraps) {
    scripted.state->startFailure = std::make_exception_ptr(whisper::DictationError::microphoneDenied());
    // The next number after the largest is 1 and not 0.
    dictation->setNextSystemGeneration(std::numeric_limits<quint64>::max());
    dictation->startSystem();
    EXPECT_EQ(dictation->systemPhase().session.rawValue, 1u) << "after the largest number comes 1";
    // The failure comes out only when the gate opens, so the phase passes through starting before
    // it becomes failed.
    scripted.confirmStart(1);
    EXPECT_EQ(dictation->systemPhase().kind, Kind::failed);
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Нет доступа к микрофону"));
    EXPECT_EQ(journal().last(), QStringLiteral("ОТКАЗ · диктовка: запись не пошла - Нет доступа к микрофону"));
    // The stop after a failure brings the phase back to idle but keeps the text, so the reason can
    // still be read once the key is released.
    EXPECT_FALSE(runTask(dictation->stopSystem()));
    EXPECT_EQ(dictation->systemPhase().kind, Kind::idle);
    EXPECT_EQ(dictation->landedText(), QStringLiteral("Нет доступа к микрофону"));

    scripted.state->startFailure = nullptr;
    dictation->startSystem();
    // The gate of this session is never opened. The stop does not wait for it: it ends the session
    // at once, and nothing is recognised or delivered.
    EXPECT_TRUE(runTask(dictation->stopSystem())) << "a stop before the capture answers abandons the session";
    EXPECT_EQ(dictation->systemPhase().kind, Kind::idle);
    EXPECT_TRUE(delivered.isEmpty());
    // Neither session of this test reached recording, so the stop event must not have been raised
    // even once.
    EXPECT_EQ(events.count(QStringLiteral("stop")), 0);
}

} // namespace
} // namespace sorvel::test
