// A note summarised through the real engine against the summariser double: the summary lands as a
// note beside it and opens, the library keeps nothing under the note's pseudo id, and a request
// hears only its own build.

#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelProto/Account/AuthState.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notes/NoteSummary.h"
#include "SorvelProto/Notes/NotesHooks.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Summary/SummaryService.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SummaryTestSupport.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvel::test {
namespace {

using proto::NotesHooks;
using proto::NotesState;
using proto::SummaryEngine;
namespace NoteSummary = proto::NoteSummary;

// A note long enough for a summary: six lines, some of them "name: text".
QString longNote() {
    // The blank line and the indented one are there on purpose: the first must give no turn, the
    // second must be trimmed before its "name:" is dropped. The text is also well over the 200
    // characters that a note has to exceed.
    return QStringLiteral(
        "Анна: Сборка почти готова, осталось прогнать тесты установщика на чистой машине до пятницы.\n"
        "\n"
        "   Борис: заметки к выпуску я возьму на себя и пришлю их к вечеру четверга.\n"
        "Клиентам напишем после выпуска, не раньше, и только тем, кто просил об этом.\n"
        "Заморозка кода в четверг, выпуск в пятницу утром.\n"
        "Итог: все согласны.\n");
}

// Joins a real library, service, engine and notes tree over a folder in the test's home, with the
// server double answering. The notices and sounds of the notes are collected in two lists, and the
// tests use the length of the notices list to tell how far a request has come.
class NoteSummaryTest : public SignedInSummaryTest {
protected:
    void SetUp() override {
        SignedInSummaryTest::SetUp();
        QDir().mkpath(root);
        NotesHooks& hooks = NotesHooks::shared();
        // These hooks are shared by the process and capture the fixture, so TearDown has to clear
        // them before the fixture is gone.
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        hooks.tapSound = [this](const QString& sound) { sounds.append(QStringLiteral("tap:") + sound); };
        hooks.playSound = [this](const QString& sound) { sounds.append(QStringLiteral("play:") + sound); };
    }
    void TearDown() override {
        NotesHooks::shared() = {};
        SignedInSummaryTest::TearDown();
    }

    // Made anew for each request from the fixture's own engine and notes, so a request and the
    // checks after it look at the same objects.
    NoteSummary::Context context() { return {engine, notes, Clock::monotonic()}; }
    [[nodiscard]] QString path(const QString& name) const { return root + QLatin1Char('/') + name; }
    // Creates the folders above the note as well. A failed open ends only this helper and marks
    // the test as failed; the calling test goes on.
    void write(const QString& name, const QString& text) const {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // A missing file gives a marker text instead of an empty string, so it cannot be mistaken for
    // an empty note.
    [[nodiscard]] QString read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    // Members are built in the order of declaration, so this must stay above the notes state,
    // whose initialiser reads it. The library and the service stand above the engine for the same
    // reason.
    const QString root = home.path() + QStringLiteral("/Заметки");
    LibraryWorld world;
    proto::Library library;
    proto::SummaryService service;
    SummaryEngine engine{library, service};
    NotesState notes{[this] {
                         // Starts from the live environment and replaces only the location, which
                         // keeps the notes inside the test's home.
                         NotesState::Environment environment = NotesState::Environment::live();
                         environment.location = vault::VaultLocationStore::fixed(root);
                         return environment;
                     }(),
                     nullptr};
    QStringList notices;
    QStringList sounds;
};

TEST_F(NoteSummaryTest, TheSummaryIsWrittenBesideTheNoteAndOpensAndTheLibraryKeepsNothing) {
    signIn();
    write(QStringLiteral("Работа/План.md"), longNote());
    // Loaded after the note is written, so the tree knows it. The summary written later can appear
    // in the tree only through another reading.
    notes.load();
    const QString note = path(QStringLiteral("Работа/План.md"));
    const int pseudo = NoteSummary::pseudoItem(note, QStringLiteral("План"));
    NoteSummary::build(context(), QStringLiteral("План"), longNote(), note);
    // Checked with no wait in between: the starting notice is given within the call itself. The
    // second one comes with the result.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Собираю саммари заметки")});
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }, std::chrono::seconds(15)));
    EXPECT_EQ(notices[1], QStringLiteral("Саммари заметки готово"));
    EXPECT_TRUE(sounds.contains(QStringLiteral("play:balink")));

    const QString summary = path(QStringLiteral("Работа/План - саммари.md"));
    ASSERT_TRUE(QFileInfo::exists(summary));
    EXPECT_EQ(notes.selected(), summary);
    EXPECT_TRUE(notes.node(summary)) << "the tree was read again";
    const QString written = read(QStringLiteral("Работа/План - саммари.md"));
    EXPECT_TRUE(written.startsWith(QStringLiteral("# План - саммари\n\nКоманда договорилась выпустить сборку в пятницу.")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("## Решения\n- Выпускаем в пятницу\n- Заморозка в четверг\n")));
    // The due text is put in as the summariser gave it, after the owner and a fixed "к", so the
    // words are not adjusted to each other.
    EXPECT_TRUE(written.contains(QStringLiteral("- Подготовить заметки к выпуску - Анна к в пятницу\n")))
        << written.toStdString();

    // The note's lines reached the summariser as turns of an unknown voice, "name:" dropped.
    ASSERT_EQ(summaries(), 1);
    const QString sent = QString::fromStdString(summariser.bodies()[0]["text"].get<std::string>());
    EXPECT_TRUE(sent.startsWith(QStringLiteral("[00:00] Не определён: Сборка почти готова"))) << sent.toStdString();
    // The second turn is at 00:12 although a blank line stands between the two: blank lines take
    // no time. Both the indent and the "Борис:" are gone.
    EXPECT_TRUE(sent.contains(QStringLiteral("[00:12] Не определён: заметки к выпуску")));

    // Nothing of the note stays with the records.
    EXPECT_FALSE(library.summary(pseudo));
    EXPECT_FALSE(engine.detail(pseudo));
    EXPECT_TRUE(calls.tasks.isEmpty());
    EXPECT_TRUE(calls.ready.isEmpty());
    EXPECT_TRUE(calls.notices.isEmpty());

    // A second request builds again and writes a note of its own.
    NoteSummary::build(context(), QStringLiteral("План"), longNote(), note);
    // Each request adds two notices, one at the start and one at the end, so four mean that the
    // second is done.
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 4; }, std::chrono::seconds(15)));
    EXPECT_EQ(summaries(), 2);
    // The first summary already holds the plain name, so the next one gets a number and the
    // earlier note is left as it was.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Работа/План - саммари (2).md"))));
}

// A request while another summary is being built is told so at once, and never takes that
// build's result; a failed build is the request's notice.
TEST_F(NoteSummaryTest, ABusyEngineIsSaidAtOnceAndAFailureIsTheNotice) {
    signIn();
    // Has to be set before the build, as it holds back the answer to the next request and so keeps
    // the engine busy for as long as the test needs.
    const auto held = summariser.holdNext();
    // Another note's build, so nothing reaches the records either.
    ASSERT_TRUE(engine.build(-5000, QStringLiteral("Другая"), NoteSummary::turns(longNote()), 90,
                             SummaryEngine::Mode::note));
    NoteSummary::build(context(), QStringLiteral("План"), longNote(), std::nullopt);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Сейчас собирается другое саммари - попробуй чуть позже")});
    // The answer may be written only after the engine's request has reached the double.
    ASSERT_TRUE(held->waitUntilAttached());
    held->write(SummarizeServerDouble::answerBody(SummarizeServerDouble::sampleResult()));
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return !engine.building(); }));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // request wrongly listening to this build the time to show itself.
    spin(std::chrono::milliseconds(1200));
    EXPECT_EQ(notices.size(), 1) << "the other build's summary is not this request's";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("План - саммари.md"))));

    summariser.enqueue(HttpResponse::json(R"({"detail": "Сервис перегружен"})", 503));
    NoteSummary::build(context(), QStringLiteral("План"), longNote(), std::nullopt);
    // The three are the refusal from before, the start of this build and its failure. The wording
    // of the last is left open and only has to be present.
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 3; }, std::chrono::seconds(15)));
    EXPECT_EQ(notices[1], QStringLiteral("Собираю саммари заметки"));
    EXPECT_FALSE(notices[2].isEmpty());
    EXPECT_FALSE(engine.failure()) << "a note's failure is its own notice, not the records' line";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("План - саммари.md"))));
}

TEST_F(NoteSummaryTest, ShortNotesAndASignedOutAccountAreRefusedBeforeTheServer) {
    // Exactly at the limit and still refused, so more than 200 characters are needed. They are
    // counted after trimming, as the added spaces and line breaks do not help, and not in UTF-8
    // bytes, of which there are 400.
    const QString exactly200 = QString(200, QChar(u'ж'));
    NoteSummary::build(context(), QStringLiteral("План"), QStringLiteral("  \n") + exactly200 + QStringLiteral("\n "),
                       std::nullopt);
    NoteSummary::build(context(), QStringLiteral("План"), longNote(), std::nullopt);
    // Both requests come from a signed-out account, yet the first hears about its length. The
    // length is therefore checked before the account.
    EXPECT_EQ(notices, (QStringList{QStringLiteral("В заметке слишком мало текста для саммари"),
                                    QStringLiteral("Саммари собирает сервер - нужен вход")}));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("tap:tap_click")});
    EXPECT_EQ(proto::AuthState::shared().phase().kind, proto::AppPhase::Case::signedOut);
    EXPECT_EQ(summaries(), 0);
}

TEST(NoteSummaryRules, PseudoIdsTurnsAndTheNoteText) {
    const struct {
        const char* key;
        int id;
    } ids[] = {{"", -6381}, {"a", -178670}};
    // Without a path the title is the key, and an empty title is accepted too. The ids are pinned
    // to exact values, so a change in how they are derived shows here.
    for (const auto& c : ids)
        EXPECT_EQ(NoteSummary::pseudoItem(std::nullopt, QString::fromUtf8(c.key)), c.id) << c.key;
    const QString path = QStringLiteral("/home/anna/Documents/SORVEL/Очень длинное название заметки про планёрку.md");
    const int fromPath = NoteSummary::pseudoItem(path, QStringLiteral("другое"));
    EXPECT_EQ(fromPath, NoteSummary::pseudoItem(path, QStringLiteral("третье"))) << "the path is the key";
    // Together with the next line this sets the range of a pseudo id: a million values from -1000
    // down to -1000999, all negative.
    EXPECT_LE(fromPath, -1000);
    EXPECT_GE(fromPath, -1000999);

    const QList<proto::Turn> turns = NoteSummary::turns(QStringLiteral(
        "Анна: привет\n \t\nОчень длинное имя до двоеточия: текст\nконец на двоеточии:\nтри\nчетыре\nпять"));
    QStringList texts;
    QStringList times;
    for (const proto::Turn& turn : turns) {
        texts.append(turn.text);
        times.append(turn.time);
        EXPECT_EQ(turn.label, QStringLiteral("Не определён"));
    }
    // A short name before a colon is dropped, a long one stays as part of the text, and a line
    // ending in its colon is kept whole, since nothing would be left after it.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("привет"), QStringLiteral("Очень длинное имя до двоеточия: текст"),
                                  QStringLiteral("конец на двоеточии:"), QStringLiteral("три"), QStringLiteral("четыре"),
                                  QStringLiteral("пять")}));
    // Turns are placed 12 seconds apart by their order, so the sixth is at 5 × 12 = 60 seconds and
    // the minutes carry over to 01:00.
    EXPECT_EQ(times, (QStringList{"00:00", "00:12", "00:24", "00:36", "00:48", "01:00"}));

    meetings::MeetingDetail detail;
    detail.summary = QStringLiteral("Итог");
    detail.decisions = {QStringLiteral("Выпускаем")};
    // One task has neither owner nor due date and gives just its title, the other has both and
    // gives the full "title - owner к date" form.
    detail.tasks = {{QStringLiteral("1"), QStringLiteral("Написать"), std::nullopt, std::nullopt, QString()},
                    {QStringLiteral("2"), QStringLiteral("Проверить"), QStringLiteral("Анна"), QStringLiteral("пятницы"),
                     QString()}};
    EXPECT_EQ(NoteSummary::markdown(detail, QStringLiteral("План")),
              QStringLiteral("# План - саммари\n\nИтог\n\n## Решения\n- Выпускаем\n\n## Задачи\n- Написать\n"
                             "- Проверить - Анна к пятницы\n"));
    // With these emptied, their headings must vanish as well. The note's title stays even when
    // there is no summary text under it.
    detail.summary.clear();
    detail.decisions.clear();
    detail.tasks.clear();
    detail.keyPoints = {QStringLiteral("Главное одно")};
    EXPECT_EQ(NoteSummary::markdown(detail, QStringLiteral("План")),
              QStringLiteral("# План - саммари\n\n## Главное\n- Главное одно\n"));
}

} // namespace
} // namespace sorvel::test
