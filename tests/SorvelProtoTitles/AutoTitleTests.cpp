// Titles made end to end: a record or a note, the local model (the llama-server stand-in) fed
// from the loopback mirror, the library's rename with its undo, the notes folder.

#include "LocalModelFixture.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AutoTitle;
using proto::Library;
using proto::LocalModel;
using proto::Turn;
using proto::Voice;

// Ten in the morning UTC is 5 March from ten hours behind UTC to thirteen ahead, so the "· 5
// марта" expected in titles holds across those zones.
const QDateTime recorded(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);

// Replaces the hooks of the library and of the titles with ones that record what happened, so a
// test can check notices, sounds, note renames and undo steps after a title has settled.
class AutoTitleTest : public LocalModelTest {
protected:
    // The hooks are shared by the whole process, so each set is emptied before this test's own go
    // in; emptying afterwards would drop them. The body runs once the members exist, so the
    // lambdas can use notes and the counters.
    AutoTitleTest() {
        auto& library = proto::LibraryHooks::shared();
        library = {};
        library.registerUndo = [this](const QString& title, std::function<void()> revert) {
            undoSteps.emplace_back(title, std::move(revert));
        };
        library.people = proto::PeopleDirectory::inMemory();
        auto& hooks = AutoTitle::Hooks::shared();
        hooks = {};
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        hooks.playReady = [this] { ++sounds; };
        // The notes state renames, over the notes folder the tests write into.
        hooks.renameNote = [this](const QString& path, const QString& name) {
            // Counted before the attempt, so a rename that fails counts too.
            ++renames;
            return notes.rename(path, name);
        };
    }
    // The hooks hold this fixture's address, so they must be gone before its members are.
    ~AutoTitleTest() override {
        AutoTitle::Hooks::shared() = {};
        proto::LibraryHooks::shared() = {};
    }

    // Model files in place and proven, and a library, the model and titles over them.
    struct World {
        // titles is built over model and library, so both are declared before it and destroyed
        // after it. The tests unpack a World by position: a change in the order or number of its
        // members changes those bindings too.
        explicit World(AutoTitleTest& test)
            : library(test.manual.clock())
            , model(test.environment())
            , titles(model, library) {}

        Library library;
        LocalModel model;
        AutoTitle titles;
    };
    // The files are remembered before the model is made, so these tests start past the download
    // that the fresh-home test goes through.
    std::unique_ptr<World> readyWorld() {
        rememberFiles();
        return std::make_unique<World>(*this);
    }

    // A finished record "Встреча" of 5 March with these lines.
    int record(Library& library, const QList<Turn>& turns) {
        // Takes the record through the library's own processing steps instead of writing a
        // finished one: begin, transcribing, finalizing, complete. The attempt's ID is read once
        // after the start and goes with each later step, and written unwraps each result.
        const int id = sorvel::test::written(
            library.beginProcessing(proto::ProcessingIdentity::recording(QUuid::createUuid().toString()),
                                    QStringLiteral("Встреча"), recorded, 60, {}, {}, {}, {}));
        proto::RecordProcessingState state = *library.processingState(id);
        const QUuid attempt = *state.attemptID;
        for (const auto phase : {proto::ProcessingPhase::transcribing, proto::ProcessingPhase::finalizing}) {
            state.phase = phase;
            sorvel::test::written(library.updateProcessing(state, id, attempt));
        }
        sorvel::test::written(library.completeProcessing(id, attempt, turns, {}));
        return id;
    }
    // Lines of about 100 characters each: count of them is well over the whole-text limit.
    static QList<Turn> longTranscript(int count) {
        const Voice voice{100, QStringLiteral("Собеседник 1"), {}};
        QList<Turn> turns;
        for (int i = 0; i < count; ++i)
            turns.append({proto::freshID(), voice, voice.name, std::nullopt,
                          QStringLiteral(
                              "Реплика %1 о смете подрядчика и сроках отделки, которые мы обсуждаем весь час")
                              .arg(i),
                          QStringLiteral("00:%1").arg(i % 60, 2, 10, QLatin1Char('0'))});
        return turns;
    }
    // A single line holding exactly the given text, so a test can set the length to the character.
    static QList<Turn> shortTranscript(const QString& text) {
        return {
            {proto::freshID(), Voice::me(), Voice::me().name, std::nullopt, text, QStringLiteral("00:00")}};
    }
    // Waits for the title under way to end.
    static bool settled(const AutoTitle& titles) {
        // False when the title is still under way after 20 seconds. Callers assert on it, as the
        // checks that follow would otherwise read a half-finished state.
        return waitUntil([&] { return !titles.busy(); }, std::chrono::seconds(20));
    }
    // The request events pile up over the whole test, so the last body belongs to the latest
    // request. Each event carries its body as a string, which is parsed a second time here.
    [[nodiscard]] QList<nlohmann::json> bodies() const {
        QList<nlohmann::json> found;
        for (const auto& request : events("request"))
            found.append(nlohmann::json::parse(request["body"].get<std::string>()));
        return found;
    }
    // One value for each request in the order sent, which shows both how many attempts were made
    // and how they differed.
    [[nodiscard]] std::vector<double> temperatures() const {
        std::vector<double> found;
        for (const auto& body : bodies())
            found.push_back(body["temperature"]);
        return found;
    }
    // The step leaves the list before it runs, so a revert that registers a step of its own cannot
    // disturb the one being run.
    void undo() {
        ASSERT_FALSE(undoSteps.empty());
        auto step = std::move(undoSteps.back());
        undoSteps.pop_back();
        step.second();
    }

    std::vector<std::pair<QString, std::function<void()>>> undoSteps;
    QStringList notices;
    int sounds = 0;
    int renames = 0;
    // The live environment with only the location replaced by a folder in this test's home. home
    // comes from a base class, so it is ready when this initializer runs.
    proto::NotesState notes{[this] {
                                proto::NotesState::Environment environment = proto::NotesState::Environment::live();
                                environment.location = vault::VaultLocationStore::fixed(home.path() + "/Заметки");
                                return environment;
                            }(),
                            nullptr};
};

TEST_F(AutoTitleTest, ARecordIsNamedFromAFreshHomeAndAgainAfterARestart) {
    // The loopback traffic never goes to a proxy the user has set.
    variables.set("http_proxy", "http://127.0.0.1:9");
    variables.set("HTTP_PROXY", "http://127.0.0.1:9");
    Library library(manual.clock());
    const QList<Turn> turns = longTranscript(120);
    const int id = record(library, turns);
    // The answer is untidy on purpose: quotes, a closing full stop, a tail that is too long and a
    // second line. The title expected below shows what is left of it.
    reply({answer(QStringLiteral("«Смета подрядчика: плюс 200 тысяч на отделку».\nВторая строка"))});
    {
        // The model and the titles end with this block while the library lives on; the second pair
        // further down therefore stands for a restart.
        LocalModel model(environment());
        AutoTitle titles(model, library);
        titles.rename(*library.item(id));
        // rename returns while the work is still going on, and busy names the record it is for.
        EXPECT_EQ(titles.busy(), id);
        ASSERT_TRUE(settled(titles));

        EXPECT_EQ(readFile(modelPath()), modelBytes) << "downloaded and proven";
        EXPECT_FALSE(QFile::exists(visionPath())) << "titles need no projector";
        const auto starts = events("start");
        ASSERT_EQ(starts.size(), 1);
        // The port differs from run to run, so it is read from the actual arguments and put into
        // the expected ones; the other arguments are still compared in full.
        const int port = std::stoi(argvOf(starts[0])[3]);
        EXPECT_EQ(argvOf(starts[0]), expectedArgv(modelPath(), port));

        const auto requests = events("request");
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0]["method"], "POST");
        EXPECT_EQ(requests[0]["path"], "/v1/chat/completions");
        EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
        EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer " + starts[0]["key"].get<std::string>())
            << "the key of the server's start";
        const nlohmann::json body = bodies()[0];
        // This compares the request with what AutoTitle builds itself, which would hold whatever
        // the builder wrote. The literal values below pin the contents.
        EXPECT_EQ(body, nlohmann::json::parse(
                            AutoTitle::body(AutoTitle::excerpt(turns, 0), {}, 0).encoded().toStdString()));
        EXPECT_EQ(body["model"], "local");
        EXPECT_EQ(body["messages"].size(), 8u);
        EXPECT_EQ(body["temperature"], 0.2);
        EXPECT_EQ(body["max_tokens"], 48);
        EXPECT_EQ(body["chat_template_kwargs"], (nlohmann::json{{"enable_thinking", false}}));
        // size counts UTF-8 bytes and a Cyrillic letter takes two, so 8000 characters are allowed
        // up to 16000 bytes.
        EXPECT_LT(body["messages"][7]["content"].get<std::string>().size(), 8000u * 2)
            << "an excerpt, not the whole";

        // Only the first line is used, without its quotes and full stop, and "на отделку" is cut
        // off. The record adds the date to this, while the journal and the offered titles keep the
        // bare form.
        const QString title = QStringLiteral("Смета подрядчика: плюс 200 тысяч");
        EXPECT_EQ(library.item(id)->title, title + QStringLiteral(" · 5 марта"));
        EXPECT_EQ(notices, QStringList{QStringLiteral("Было: Встреча")});
        EXPECT_EQ(journal(QStringLiteral("название")),
                  QStringList{QStringLiteral("действие · название придумано моделью: ") + title});
        EXPECT_EQ(sounds, 1);
        EXPECT_EQ(titles.offered().value(id), QStringList{title});
        ASSERT_EQ(undoSteps.size(), 1u);
        EXPECT_EQ(undoSteps.back().first, QStringLiteral("переименование записи"));
        // The revert brings back the old title without a date, so the next run starts from
        // "Встреча" again.
        undo();
        EXPECT_EQ(library.item(id)->title, QStringLiteral("Встреча"));

        // Two idle minutes after the exchange the server goes.
        const qint64 server = *model.serverProcessID();
        // Nine steps of 15 seconds make 135, just past the two minutes. The short real wait after
        // each step lets the event loop act on the timers before the clock moves on.
        for (int step = 0; step < 9; ++step) {
            manual.advance(std::chrono::seconds(15));
            spin(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waitForEvents("signal", 1));
        EXPECT_EQ(events("signal")[0]["pid"], server);
        EXPECT_EQ(model.phase(), LocalModel::Phase::idle());
    }

    // The next run: the remembered file, no word with the mirror.
    const int before = mirror.server().requestCount();
    reply({answer(QStringLiteral("Сроки отделки: перенос на май"))});
    LocalModel model(environment());
    AutoTitle titles(model, library);
    titles.rename(*library.item(id));
    ASSERT_TRUE(settled(titles));
    // The mirror's count is the same as before the second run, so nothing was downloaded or
    // checked there again.
    EXPECT_EQ(mirror.server().requestCount(), before);
    // Events of both runs are counted together: one start for each model.
    EXPECT_EQ(events("start").size(), 2);
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Сроки отделки: перенос на май · 5 марта"));
}

TEST_F(AutoTitleTest, UnacceptableAnswersAreAskedAgainAndAFailureIsExplained) {
    const auto world = readyWorld();
    auto& [library, model, titles] = *world;
    const int id = record(library, longTranscript(30));
    const QString empty = answer(QString());

    // Three answers without a title: nothing changes.
    reply({empty, answer(QStringLiteral("«...»")), empty});
    // One call makes up to three requests. An empty answer and one of nothing but dots in quotes
    // both count as no title.
    titles.rename(*library.item(id));
    ASSERT_TRUE(settled(titles));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Модель не придумала название")});
    // Each further attempt is 0.3 warmer. Exactly three values also show that the third failure
    // ends the matter.
    EXPECT_EQ(temperatures(), (std::vector<double>{0.2, 0.5, 0.8}));
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Встреча"));
    EXPECT_TRUE(titles.offered().isEmpty());
    EXPECT_EQ(sounds, 0);

    // A repeat is asked again; the second answer is new and taken.
    notices.clear();
    // This first title is taken and remembered as offered, which makes the same answer a repeat in
    // the next call.
    reply({answer(QStringLiteral("Смета"))});
    titles.rename(*library.item(id));
    ASSERT_TRUE(settled(titles));
    reply({answer(QStringLiteral("Смета")), answer(QStringLiteral("Бюджет ремонта"))});
    titles.rename(*library.item(id));
    ASSERT_TRUE(settled(titles));
    EXPECT_EQ(titles.offered().value(id),
              (QStringList{QStringLiteral("Смета"), QStringLiteral("Бюджет ремонта")}));
    // The request names the titles already offered, so the model is told what to avoid and not
    // merely asked again.
    const nlohmann::json last = bodies().back();
    EXPECT_TRUE(QString::fromStdString(last["messages"][0]["content"])
                    .endsWith(QStringLiteral("придумай другое: «Смета».")));
    // A second attempt was at 0.5 when nothing had been offered; with one title offered it is 0.15
    // higher. The comparison allows for rounding in the sum.
    EXPECT_DOUBLE_EQ(temperatures().back(), 0.65);

    // Fault mended: a third repeat is accepted, but a rename that changes nothing is not told as one.
    notices.clear();
    // The two successful renames above have already played the sound.
    sounds = 0;
    // Both offered titles come back first. The third answer is the last attempt, so it is taken
    // although it repeats the title the record already has.
    reply({answer(QStringLiteral("Смета")), answer(QStringLiteral("Бюджет ремонта")),
           answer(QStringLiteral("Бюджет ремонта"))});
    titles.rename(*library.item(id));
    ASSERT_TRUE(settled(titles));
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Бюджет ремонта · 5 марта"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(sounds, 0);
    // The accepted repeat is not added to the list a second time.
    EXPECT_EQ(titles.offered().value(id).size(), 2);

    // Two kinds of failure: a connection closed without an answer and an error status. "close" is
    // given four times so that a resend meets a closed connection as well.
    const struct {
        QStringList replies;
        const char* notice;
        // Qt sends a request again itself when the connection closes before any answer.
        bool once;
    } failures[] = {
        {QStringList(4, QStringLiteral("close")), "Модель не отозвалась - попробуй ещё раз", false},
        {{QStringLiteral(R"(500 {"error":{"code":500,"message":"internal"}})")}, "Модель не ответила", true},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.notice);
        notices.clear();
        // Earlier requests of this test are still in the events, so the count is taken relative to
        // this point.
        const qsizetype asked = events("request").size();
        reply(failure.replies);
        titles.rename(*library.item(id));
        ASSERT_TRUE(settled(titles));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(failure.notice)});
        if (failure.once) {
            EXPECT_EQ(events("request").size(), asked + 1) << "no retry after a failure";
        }
        // The user sees a short notice, while the journal gets a refusal line with the cause after
        // the dash.
        EXPECT_TRUE(journal().last().startsWith(QStringLiteral("ОТКАЗ · название: модель не ответила - ")))
            << journal().last().toStdString();
    }
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Бюджет ремонта · 5 марта"));
}

TEST_F(AutoTitleTest, ARequestIsRefusedWithoutEnoughTextOrWhileAnotherRuns) {
    const auto world = readyWorld();
    auto& [library, model, titles] = *world;
    const struct {
        QString text;
        const char* notice;
    } records[] = {
        {QStringLiteral("   \n "), "Пока нечего читать - расшифровки нет"},
        {QString(80, QLatin1Char('a')), "Слишком мало текста, чтобы придумать название"},
        // Graphemes, not code units: 80 letters with accents are still 80 characters.
        {QString(80, QLatin1Char('a')).replace(QStringLiteral("a"), QStringLiteral("a\u0301")),
         "Слишком мало текста, чтобы придумать название"},
    };
    // Blank text is told apart from text that is merely short. The accented case has 160 code
    // units but 80 characters, so a count by QString size would let it through.
    for (const auto& r : records) {
        notices.clear();
        titles.rename(*library.item(record(library, shortTranscript(r.text))));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(r.notice)});
        EXPECT_FALSE(titles.busy());
    }
    // No event of any kind: the refusal comes before a server is started.
    EXPECT_TRUE(events().isEmpty());

    notices.clear();
    reply({QStringLiteral("never")});
    // One character more than the refused 80, which fixes the limit from the other side.
    const int enough = record(library, shortTranscript(QString(81, QLatin1Char('a'))));
    titles.rename(*library.item(enough));
    EXPECT_EQ(titles.busy(), enough);
    // Both further requests carry enough text, so a refusal for length cannot explain why they are
    // ignored. They are dropped without a notice.
    titles.rename(*library.item(record(library, longTranscript(3))));
    titles.renameNote(home.path() + QStringLiteral("/n.md"), QString(200, QLatin1Char('b')),
                      QStringLiteral("n"));
    // The test ends with this title unfinished, so the World is also torn down in the middle of
    // one.
    EXPECT_EQ(titles.busy(), enough) << "one title at a time";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AutoTitleTest, ANoteIsRenamedWithoutADateAndAWrongNameNeverReachesTheFileSystem) {
    const auto world = readyWorld();
    auto& [library, model, titles] = *world;
    // The same folder the fixture's notes state is set to, so the rename hook works on the file
    // written here.
    const QString vault = home.path() + QStringLiteral("/Заметки");
    const QString note = vault + QStringLiteral("/Черновик.md");
    const QString text =
        QStringLiteral("Созвон с подрядчиком про смету и сроки: договорились о плюс двухстах тысячах и мае.");
    writeFile(note, text.toUtf8());

    // Too short by one character.
    titles.renameNote(note, QStringLiteral("  ") + text.left(80) + QStringLiteral("\n"),
                      QStringLiteral("Черновик"));
    // The spaces and the line break bring the text to 83 characters, yet it is refused: the ends
    // are trimmed before counting, which leaves 80.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Слишком мало текста, чтобы придумать название")});
    notices.clear();

    // Fault mended: the model's "/" made the title a path. (The notes folder drops the colon itself.)
    reply({answer(QStringLiteral("Смета/сроки: плюс 200 тысяч"))});
    titles.renameNote(note, text + QStringLiteral(" Ещё."), QStringLiteral("Черновик"));
    // A note has no record ID, so a fixed marker stands in its place, both here and as the key of
    // the offered titles.
    EXPECT_EQ(titles.busy(), AutoTitle::noteMarker);
    ASSERT_TRUE(settled(titles));
    // The only file left is the renamed one: "/" has become "-", and no date is added. The journal
    // and the offered titles below keep the slash, so the change is made for the file name alone.
    EXPECT_EQ(QDir(vault).entryList(QDir::Files),
              QStringList{QStringLiteral("Смета-сроки плюс 200 тысяч.md")});
    EXPECT_EQ(notices, QStringList{QStringLiteral("Было: Черновик")});
    EXPECT_EQ(journal(QStringLiteral("название заметки")),
              QStringList{QStringLiteral(
                  "действие · название заметки придумано моделью: Смета/сроки: плюс 200 тысяч")});
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(sounds, 1);
    // Unlike a record's rename, a note's registers no step with the library's undo.
    EXPECT_TRUE(undoSteps.empty());
    EXPECT_EQ(titles.offered().value(AutoTitle::noteMarker),
              QStringList{QStringLiteral("Смета/сроки: плюс 200 тысяч")});

    // Fault mended: a note gone meanwhile is not reported as renamed.
    notices.clear();
    reply({answer(QStringLiteral("Итоги созвона"))});
    // This path was never written, so the model's answer is good but the rename itself fails.
    titles.renameNote(vault + QStringLiteral("/Пропавшая.md"), text + QStringLiteral(" Ещё."),
                      QStringLiteral("Пропавшая"));
    ASSERT_TRUE(settled(titles));
    EXPECT_TRUE(notices.isEmpty()) << "no notice of a rename";
    // The failure is told by the notes state, which is why the titles add no notice of their own.
    EXPECT_TRUE(notes.failureText().startsWith(QStringLiteral("Не удалось переименовать: ")))
        << notes.failureText().toStdString();
    EXPECT_EQ(sounds, 1);
    // Neither the sound nor the list has moved on: a title counts as offered for a note only once
    // the rename has worked.
    EXPECT_EQ(titles.offered().value(AutoTitle::noteMarker).size(), 1);
}

} // namespace
} // namespace sorvel::test
