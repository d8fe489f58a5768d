// The global search over a real library and a real notes folder in the test's own home: the text
// rule, the sources and their order, the notes rules, the settle rule on a manual clock, the
// selection and the popup's rules.

#include "Design/DateName.h"
#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Library/SearchText.h"
#include "Notes/NotesState.h"
#include "Playback/Sound.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Search/SearchPopupRules.h"
#include "Search/SearchSources.h"
#include "Search/SearchState.h"
#include "Services/Preferences.h"
#include "ShellFixture.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNode.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

namespace {

// One row of the table below. The strings are UTF-8 literals and go through QString::fromUtf8
// before the search sees them.
struct ContainsCase {
    const char* text;
    const char* query;
    bool found;
};

// Matching ignores case and the composed or decomposed spelling of a letter, but keeps diacritics:
// "Café" does not answer to "cafe". An empty query finds nothing, unlike QString::contains, which
// finds an empty string in every text.
TEST(SearchTextRule, CaseCanonicalFormsAndDiacritics) {
    const ContainsCase cases[] = {
        {"Планёрка по бюджету", "БЮДЖЕТ", true},
        {"Планёрка", "ПЛАНЁР", true},
        {"Планёрка", "планер", false},           // ё is not е
        {"елка", "ёлка", false},
        {"е\u0308лка у входа", "ёлка", true},    // decomposed text, composed query
        {"ёлка у входа", "е\u0308лка", true},     // and the other way round
        {"Созвон в Zoom-комнате", "zoom-КОМ", true},
        {"Café", "cafe", false},
        {"абв", "", false},
        {"", "аб", false},
        {"переговоры", "гово", true},            // no word boundaries
    };
    for (const ContainsCase& c : cases)
        EXPECT_EQ(SearchText::contains(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.found)
            << c.text << " / " << c.query;
}

// Spaces, tabs and the no-break space go from both ends, while line feeds stay and count:
// "\nплан\n" keeps its four letters and two line feeds, so 6. The decomposed ё is two code units
// but one grapheme.
TEST(SearchTextRule, TrimmingKeepsLineFeedsAndCountsGraphemes) {
    const struct {
        const char* typed;
        const char* trimmed;
        int graphemes;
    } cases[] = {
        {"  план  ", "план", 4},
        {"\tплан\t", "план", 4},
        {" \u00a0план", "план", 4},
        {"\nплан\n", "\nплан\n", 6},
        {" а ", "а", 1},
        {"е\u0308 ", "е\u0308", 1},
        {"ab", "ab", 2},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // The count is taken from the trimmed text, not the typed one: "  план  " is eight
        // characters as typed and gives 4.
        const QString trimmed = SearchText::trimmed(QString::fromUtf8(c.typed));
        EXPECT_EQ(trimmed, QString::fromUtf8(c.trimmed)) << c.typed;
        EXPECT_EQ(SearchText::graphemes(trimmed), c.graphemes) << c.typed;
    }
}

TEST(SearchPopupRulesTable, RowsSeparatorsBodyAndTints) {
    const struct {
        int results;
        int rows;
        int separators;
    } counts[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {8, 8, 7}, {23, 8, 7}};
    // The popup lists at most eight rows, and a separator stands between neighbours, so there is
    // one fewer than the rows and none for an empty list: 23 results give 8 rows and 7 separators.
    for (const auto& c : counts) {
        EXPECT_EQ(SearchPopupRules::shownRows(c.results), c.rows) << c.results;
        EXPECT_EQ(SearchPopupRules::separators(c.results), c.separators) << c.results;
    }
    using Body = SearchPopupRules::Body;
    // The body is chosen by the graphemes of the query as typed, without trimming. "п" is one, so
    // nothing is shown yet; " п" is two and already gets the empty text; the decomposed ё is two
    // units but one grapheme, so again nothing. The count appears from the first character, before
    // a body does.
    const struct {
        const char* query;
        int results;
        Body body;
        bool count;
    } bodies[] = {
        {"", 0, Body::none, false}, {"п", 0, Body::none, true},   {" п", 0, Body::empty, true},
        {"пл", 0, Body::empty, true}, {"пл", 3, Body::rows, true}, {"е\u0308", 0, Body::none, true},
    };
    for (const auto& c : bodies) {
        EXPECT_EQ(SearchPopupRules::body(QString::fromUtf8(c.query), c.results), c.body) << c.query;
        EXPECT_EQ(SearchPopupRules::showsCount(QString::fromUtf8(c.query)), c.count) << c.query;
    }
    // The query is quoted as typed, so its leading space stays inside the quotation marks.
    EXPECT_EQ(SearchPopupRules::emptyText(QStringLiteral(" п")),
              QStringLiteral("По запросу « п» - ни в записях, ни в расшифровках"));
    // The two flags do not add up: either one gives 0.10, and so do both together.
    EXPECT_DOUBLE_EQ(SearchPopupRules::rowTint(false, false), 0.0);
    EXPECT_DOUBLE_EQ(SearchPopupRules::rowTint(true, false), 0.10);
    EXPECT_DOUBLE_EQ(SearchPopupRules::rowTint(false, true), 0.10);
    EXPECT_DOUBLE_EQ(SearchPopupRules::rowTint(true, true), 0.10);
    EXPECT_TRUE(SearchPopupRules::accentSymbol(true));
    EXPECT_FALSE(SearchPopupRules::accentSymbol(false));
    EXPECT_EQ(SearchPopupRules::label(FoundKind::setting), QStringLiteral("НАСТРОЙКИ"));
    EXPECT_EQ(SearchPopupRules::symbol(FoundKind::task), QStringLiteral("checkmark.square"));
}

TEST(SearchNotesExcerpt, RadiusLineFeedsAndEllipses) {
    // The match starts at 16 and runs to the end of the text. The whole text fits within the
    // radius, yet an ellipsis stands on both sides, and the line feed becomes a space so the
    // excerpt stays on one line.
    const QString head = QStringLiteral("Начало\nзаметки: бюджет");
    EXPECT_EQ(NotesState::excerpt(head, head.indexOf(QStringLiteral("бюджет")), 6),
              QStringLiteral("…Начало заметки: бюджет…"));
    const QString before(100, QLatin1Char('a'));
    const QString after(100, QLatin1Char('b'));
    const QString text = before + QStringLiteral("СЛОВО") + after;
    // Sixty characters are kept on each side of the match, not counting the match itself: it
    // covers 100 to 105, so the excerpt runs from 40 to 165 of the 205 characters.
    EXPECT_EQ(NotesState::excerpt(text, 100, 5),
              QStringLiteral("…") + QString(60, QLatin1Char('a')) + QStringLiteral("СЛОВО") +
                  QString(60, QLatin1Char('b')) + QStringLiteral("…"));
    // Sixty user-perceived characters, not units: a decomposed letter counts once.
    const QString marks = QString(70, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("е\u0308"));
    const QString around = marks + QStringLiteral("Я");
    // The match is the last character, at index 140, after seventy letters of two units each.
    // Sixty of those letters are 120 units, hence right(120); counting units instead would keep
    // just thirty letters.
    EXPECT_EQ(NotesState::excerpt(around, around.size() - 1, 1),
              QStringLiteral("…") + marks.right(120) + QStringLiteral("Я…"));
    // White space at the edges of the cut goes before the ellipses are added, so none stands
    // between them and the word.
    EXPECT_EQ(NotesState::excerpt(QStringLiteral(" \tслово\t "), 2, 5), QStringLiteral("…слово…"));
}

// A search over a real library, notes state and app state, with a notes folder on disk. Tests fill
// these through the helpers, then either call compute() for an immediate answer or drive
// setQuery() and tick() to go through the settle wait.
class SearchTest : public test::ShellTest {
protected:
    SearchTest() {
        // This body runs after the members are built, so the notes state already exists when its
        // folder is made.
        root = vault::VaultLocationStore::live().rootURL();
        QDir().mkpath(root);
        // The sources are shared by the whole process, so each test starts from empty hooks
        // whatever ran before it.
        SearchSources::shared() = {};
        // The introduction would be one more item that a query could hit.
        // PreparedTextsEqualAPlainWalk shows it again on purpose.
        library.hideIntroduction();
    }
    // Some tests install lambdas that capture their own locals by reference. The hooks are dropped
    // here so that none of them is left for a later test to call.
    ~SearchTest() override { SearchSources::shared() = {}; }

    // A finished recording with these transcript lines.
    int addRecord(const QString& title, const QStringList& lines) {
        // The title also makes the file path and the key with the "S-" prefix, so titles within
        // one test should differ.
        const int id = addRecordingAt(library, title, home.path() + QStringLiteral("/a/") + title + ".m4a",
                                      QStringLiteral("S-") + title);
        QList<Turn> turns;
        for (const QString& line : lines)
            turns.append({freshID(), Voice::me(), Voice::me().name, std::nullopt, line, QStringLiteral("00:00")});
        // Processing is completed under the attempt the library itself holds for this recording.
        // The id is read without a check, so this relies on addRecordingAt leaving the recording
        // in processing.
        sorvel::test::written(
            library.completeProcessing(id, *library.processingState(id)->attemptID, turns, {}));
        return id;
    }
    // The text is taken as raw bytes, so a test can also write a note that is not valid UTF-8. The
    // file is closed when the helper returns, which puts the note on disk before the next step. A
    // failed ASSERT leaves this helper but not the calling test.
    void writeNote(const QString& relative, const QByteArray& text) const {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The ids keep the order of the results, so comparing them checks the order as well as the
    // content.
    static QStringList ids(const QList<Found>& found) {
        QStringList result;
        for (const Found& one : found)
            result.append(one.id);
        return result;
    }
    // Hits and index keys carry the normalized path, so an expected path has to go through the
    // same function before it is compared.
    QString notePath(const QString& relative) const {
        return vault::vaultNormalized(root + QLatin1Char('/') + relative);
    }
    // Moves the clock, then lets the waits that resume run before it moves again.
    void tick(std::chrono::milliseconds by) {
        manual.advance(by);
        // These are 10 ms of real time; the manual clock stands still meanwhile.
        test::spin(10ms);
    }

    QString root;
    // The order of these members matters. The app state is built from the library, notes and
    // recording, and the search from the library, notes and app, so each must be declared after
    // what it uses; destruction then runs in reverse, users first.
    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState app{library, notes, recording, manual.clock()};
    SearchState search{library, notes, app, manual.clock()};
};

TEST_F(SearchTest, RecordsComeInLibraryOrderWithTheirContexts) {
    const int both = addRecord(QStringLiteral("Бюджет на август"),
                               {QStringLiteral("Сначала о погоде"), QStringLiteral("Теперь про бюджет отдела")});
    const int title = addRecord(QStringLiteral("Бюджет: итоги"), {QStringLiteral("Ничего по теме")});
    const int line = addRecord(QStringLiteral("Планёрка"), {QStringLiteral("БЮДЖЕТ утвердили"), QStringLiteral("и бюджет")});
    addRecord(QStringLiteral("Интервью"), {QStringLiteral("о найме")});
    const QList<Found> found = search.compute(QStringLiteral("бюджет"));
    // The expected order is read from the library rather than written out, so the test holds
    // whichever way the library sorts its items. The fourth recording, about hiring, must not
    // appear.
    const QList<Item> items = library.items();
    QStringList expected;
    for (const Item& item : items)
        if (item.id == both || item.id == title || item.id == line) expected.append(QStringLiteral("item-%1").arg(item.id));
    ASSERT_EQ(ids(found), expected);
    for (const Found& one : found) {
        EXPECT_EQ(one.kind, FoundKind::record);
        // Skips the five characters of "item-": "item-12" gives 12.
        const int id = one.id.mid(5).toInt();
        EXPECT_EQ(one.title, library.item(id)->title);
        // Title and transcript both match here, and the line is preferred as the context. It is
        // the matching line, not the first one of the recording.
        if (id == both) EXPECT_EQ(one.context, QStringLiteral("Теперь про бюджет отдела"));
        // Both lines match, so the first is shown, in its own letter case rather than the query's.
        if (id == line) EXPECT_EQ(one.context, QStringLiteral("БЮДЖЕТ утвердили"));
        // With a hit in the title alone there is no line to show, so the context falls back to the
        // date and time.
        if (id == title) {
            const Item item = *library.item(id);
            EXPECT_EQ(one.context, DateName::human(item.date) + QStringLiteral(" · ") + item.when);
        }
    }
    EXPECT_EQ(SearchState::kindOf(ItemKind::note), FoundKind::note);
    EXPECT_EQ(SearchState::kindOf(ItemKind::document), FoundKind::record);
}

// The prepared texts give what a plain walk over titles and lines gives, also after the lines or
// a title change and for lines read back from the library file.
TEST_F(SearchTest, PreparedTextsEqualAPlainWalk) {
    library.showIntroduction();
    const int first = addRecord(QStringLiteral("Встреча с Ёжиковым"),
                                {QStringLiteral("е\u0308жик пришёл"), QStringLiteral("Про релиз"), QString()});
    addRecord(QStringLiteral("Zoom-созвон"), {QStringLiteral("zoom и Meet"), QStringLiteral("реЛИЗ в пятницу")});
    addRecord(QStringLiteral("Пусто"), {});
    // Letters at both ends of the Cyrillic block and past it, and outside the basic plane.
    addRecord(QStringLiteral("Café Ѐлка"), {QStringLiteral("ѣ и ґ: 😀 𝔸"), QStringLiteral("σϿ Џ ѐ")});
    // Several queries must not match by accident: "meetре" is the end of one line and the start of
    // the next, "ϿЏ" leaves out the space between the two letters, and "г" is another letter than
    // ґ. Others match across case, as "џ ѐ" does in "Џ ѐ".
    const QStringList queries{QStringLiteral("ёж"),   QStringLiteral("релиз"), QStringLiteral("ZOOM"),
                              QStringLiteral("meetре"), QStringLiteral("т\nр"), QStringLiteral("SORVEL"), QStringLiteral("знает"),
                              QStringLiteral("ёжик пришёл"), QStringLiteral("нигде"), QStringLiteral("fé ѐ"),
                              QStringLiteral("ѣ"), QStringLiteral("г"), QStringLiteral("😀 𝔸"), QStringLiteral("ϿЏ"),
                              QStringLiteral("џ ѐ"), QStringLiteral("ѐлка")};
    // The reference answer, computed from the items with nothing kept between calls. Each hit
    // becomes "item-3|line", or "item-3|-" when the title alone matched.
    const auto plain = [](const Library& from, const QString& query) {
        QStringList result;
        const QList<Item> items = from.items();
        for (const Item& item : items) {
            const auto line = ProtoData::transcriptHits(item, query, from);
            if (SearchText::contains(item.title, query) || line)
                result.append(QStringLiteral("item-%1|").arg(item.id) + line.value_or(QStringLiteral("-")));
        }
        return result;
    };
    // Brings the search's results into the same form as the plain walk. Hits from other sources,
    // such as settings pages, are skipped, and a date context is turned back into "-", since it
    // stands for a title hit without a line.
    const auto prepared = [](SearchState& state, const Library& from, const QString& query) {
        QStringList result;
        const QList<Found> found = state.compute(query);
        for (const Found& one : found)
            if (one.id.startsWith(QLatin1String("item-"))) {
                const Item item = *from.item(one.id.mid(5).toInt());
                const bool dated = one.context == DateName::human(item.date) + QStringLiteral(" · ") + item.when;
                result.append(one.id + QLatin1Char('|') + (dated ? QStringLiteral("-") : one.context));
            }
        return result;
    };
    for (const QString& query : queries)
        EXPECT_EQ(prepared(search, library, query), plain(library, query)) << query.toStdString();

    // After these two changes "релиз" has moved from a line to the title, "бюджет" is found in the
    // new line, and "ёж" is left in the first line alone, as the title no longer has it. Texts
    // prepared before the change would give a different answer for each.
    library.updateTurn(first, library.turns(first)[1].id, QStringLiteral("Про бюджет"));
    library.rename(first, QStringLiteral("Релиз-встреча"));
    for (const QString& query : {QStringLiteral("релиз"), QStringLiteral("бюджет"), QStringLiteral("ёж")})
        EXPECT_EQ(prepared(search, library, query), plain(library, query)) << query.toStdString();

    // Records gone, back and new between searches: each keeps its own texts, none another's.
    const std::optional<Library::Removed> removed = library.remove(first);
    // Stops the test here if nothing was removed, because the value is dereferenced for restore()
    // further down.
    ASSERT_TRUE(removed);
    addRecord(QStringLiteral("Новый релиз"), {QStringLiteral("бюджет на ёжиков")});
    for (const QString& query : {QStringLiteral("релиз"), QStringLiteral("бюджет"), QStringLiteral("ёж")})
        EXPECT_EQ(prepared(search, library, query), plain(library, query)) << query.toStdString();
    // The old record returns while the new one stays, so texts kept by place in the list instead
    // of by record would now be mixed up.
    library.restore(*removed);
    library.hideIntroduction();
    for (const QString& query : {QStringLiteral("релиз"), QStringLiteral("бюджет"), QStringLiteral("ёж")})
        EXPECT_EQ(prepared(search, library, query), plain(library, query)) << query.toStdString();
    library.showIntroduction();

    // The second library reads what is on disk, so pending changes have to be written before it is
    // built.
    library.flush();
    Library reread{manual.clock()};
    AppState app2{reread, notes, recording, manual.clock()};
    SearchState again{reread, notes, app2, manual.clock()};
    for (const QString& query : queries)
        EXPECT_EQ(prepared(again, reread, query), plain(reread, query)) << query.toStdString();
}

TEST_F(SearchTest, SourcesComeInOrderWithTheirIdsAndContexts) {
    addRecord(QStringLiteral("План релиза"), {QStringLiteral("строка")});
    // This note matches by its name, its text does not; the next one matches by its text, its name
    // does not. The pair covers both kinds of context.
    writeNote(QStringLiteral("Работа/План.md"), "текст");
    writeNote(QStringLiteral("Дом.md"), "Купить план квартиры\nи обои");
    // Task 8 has the word just in its last field and must stay out: a task is found by its title.
    SearchSources::shared().tasks = [] {
        return QList<SearchTask>{
            {7, QStringLiteral("Составить план"), QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QStringLiteral("Аня")},
            {8, QStringLiteral("Позвонить"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QStringLiteral("План")},
        };
    };
    // In the same way the second chat has the word in its last message but not in its title, and
    // is not found.
    SearchSources::shared().chats = [] {
        return QList<ChatItem>{{QStringLiteral("c1"), QStringLiteral("План на год"), QStringLiteral("Последнее"),
                                QStringLiteral("10:00"), 0},
                               {QStringLiteral("c2"), QStringLiteral("Другое"), QStringLiteral("про план"),
                                QStringLiteral("11:00"), 0}};
    };
    const QList<Found> found = search.compute(QStringLiteral("план"));
    // Records come first, then notes, tasks and chats. There is one recording, so first() is the
    // expected one.
    const QStringList expected{QStringLiteral("item-%1").arg(library.recorded().first().id),
                               QStringLiteral("note-") + notePath(QStringLiteral("Дом.md")),
                               QStringLiteral("note-") + notePath(QStringLiteral("Работа/План.md")),
                               QStringLiteral("task-7"), QStringLiteral("chat-c1")};
    ASSERT_EQ(ids(found), expected);
    EXPECT_EQ(found[1].title, QStringLiteral("Дом"));
    EXPECT_EQ(found[1].context, QStringLiteral("…Купить план квартиры и обои…"));
    EXPECT_EQ(found[2].title, QStringLiteral("План"));
    EXPECT_EQ(found[2].context, QStringLiteral("Работа")) << "a name hit shows its folder";
    EXPECT_EQ(found[3].kind, FoundKind::task);
    // The due day without its time of 10:00, then the person.
    EXPECT_EQ(found[3].context, QStringLiteral("14 Декабря · Аня"));
    EXPECT_EQ(found[4].context, QStringLiteral("Последнее"));

    // Settings: a subtitle alone finds its page; a word in title and subtitle lists the page once.
    EXPECT_EQ(ids(search.compute(QStringLiteral("звуки"))), QStringList{QStringLiteral("set-Приложение")});
    const QList<Found> account = search.compute(QStringLiteral("аккаунт"));
    ASSERT_EQ(ids(account), QStringList{QStringLiteral("set-Аккаунт")});
    EXPECT_EQ(account[0].context, QStringLiteral("Вход, тариф и данные аккаунта"));
    EXPECT_EQ(account[0].kind, FoundKind::setting);
}

TEST_F(SearchTest, DemoDataBringsTheSampleChat) {
    // The sample chat is absent until the flag is set, and the same search object then finds it,
    // so the flag is read for each search. The context shown does not contain the queried word;
    // the hit comes from elsewhere in the chat.
    EXPECT_TRUE(search.compute(QStringLiteral("отличается")).isEmpty());
    Preferences::setFlag(QStringLiteral("sorvel.proto.demo"), true);
    const QList<Found> found = search.compute(QStringLiteral("отличается"));
    ASSERT_EQ(ids(found), QStringList{QStringLiteral("chat-demo-1")});
    EXPECT_EQ(found[0].context, QStringLiteral("Чат знает мир, а память знает твои разговоры."));
}

// Names always count; the search ends at the text hit that brings the list to twenty.
TEST_F(SearchTest, NotesStopAtTheTwentiethTextHit) {
    // Five names and 25 texts stop at 20, after fifteen text hits. Twenty-five names all stay,
    // although they pass twenty by themselves. With three texts after them, the first text hit
    // makes 26 and ends the search there, so the other two notes are not listed.
    const struct {
        int names;
        int texts;
        int hits;
    } cases[] = {{0, 25, 20}, {25, 0, 25}, {5, 25, 20}, {25, 3, 26}};
    // At the top of the folder, where the tree orders notes by name (a folder's come newest first).
    for (const auto& c : cases) {
        // The numbers are padded to two digits so that name order equals number order, and the
        // prefixes a and b put all name hits before the text hits. The case of 26 depends on that.
        for (int i = 0; i < c.names; ++i)
            writeNote(QStringLiteral("a%1 ключ.md").arg(i, 2, 10, QLatin1Char('0')), "пусто");
        for (int i = 0; i < c.texts; ++i)
            writeNote(QStringLiteral("b%1.md").arg(i, 2, 10, QLatin1Char('0')), "про КЛЮЧ тут");
        // A new state for each round, so nothing read in an earlier round carries over.
        NotesState fresh{nullptr};
        QList<NotesState::Hit> hits = fresh.searchable(QStringLiteral("ключ"));
        EXPECT_EQ(hits.size(), c.hits) << c.names << " names, " << c.texts << " texts";
        // A name hit shows its folder, which for a note at the top is the root's own name; a text
        // hit shows an excerpt, which starts with an ellipsis.
        for (const NotesState::Hit& hit : hits)
            EXPECT_TRUE(hit.hit == QFileInfo(root).fileName() || hit.hit.startsWith(QStringLiteral("…")))
                << hit.hit.toStdString();
        // The next round's count is right only if this round's notes are gone.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
    }
    writeNote(QStringLiteral("ключи.md"), "и ключ в тексте");
    // The byte 0xFF never occurs in UTF-8, so this note cannot be decoded, even though the query's
    // letters follow in valid form.
    writeNote(QStringLiteral("broken.md"), "\xff\xfe ключ");
    NotesState fresh{nullptr};
    const QList<NotesState::Hit> hits = fresh.searchable(QStringLiteral("ключ"));
    ASSERT_EQ(hits.size(), 1) << "one hit for a name and text match; unreadable files skipped";
    EXPECT_EQ(hits[0].hit, QFileInfo(root).fileName());
    // An empty query gives no notes rather than all of them.
    EXPECT_TRUE(fresh.searchable(QString()).isEmpty());
}

// The excerpt stands where the match is in the text as written, whatever letters come before it.
TEST_F(SearchTest, NoteExcerptsAroundTheMatchAsAPlainSearchFindsIt) {
    const struct {
        const char* text;
        const char* query;
    } cases[] = {
        {"про КЛЮЧ тут", "ключ"},
        {"😀 и 𝔸 перед: ключ, потом ещё", "КЛЮЧ"},
        {"Café — naïve «кавычки» и ключ", "ключ"},
        {"ѣ ґ Џ σϿ 中文 then Ключ at the end", "ключ"},
        {"emoji 😀😀 in the query", "😀😀 in"},
        {"é вперёд: Ёлка и ёж", "ёж"},
    };
    // Long enough on both sides that the excerpt cuts the text.
    const QString filler = QString(70, u'ж');
    for (const auto& c : cases) {
        // With seventy letters on each side and a radius of sixty, the excerpt is cut at both
        // ends, so a match placed one unit off would change the expected string.
        const QString text = filler + QString::fromUtf8(c.text) + filler;
        const QString query = QString::fromUtf8(c.query);
        QDir(root).removeRecursively();
        writeNote(QStringLiteral("Заметка.md"), text.toUtf8());
        NotesState fresh{nullptr};
        const QList<NotesState::Hit> hits = fresh.searchable(query);
        ASSERT_EQ(hits.size(), 1) << c.text;
        // The position comes from an ordinary search over case-folded text. No letter in these
        // texts changes its length when folded, so the index also holds in the original: for "про
        // КЛЮЧ тут" it is 70 + 4 = 74.
        const qsizetype at = text.toCaseFolded().indexOf(query.toCaseFolded());
        EXPECT_EQ(hits[0].hit, NotesState::excerpt(text, at, query.size())) << c.text;
    }
    // Half of a pair finds the half in the text, as a search by units does.
    QDir(root).removeRecursively();
    writeNote(QStringLiteral("Заметка.md"), "смайл 😀 тут");
    NotesState fresh{nullptr};
    // 0xD83D is the first of the two UTF-16 units of 😀. Alone it is not valid text and would not
    // survive a conversion to UTF-8, so the query must be compared as units.
    EXPECT_EQ(fresh.searchable(QString(QChar(0xD83D))).size(), 1);
}

TEST_F(SearchTest, NotesIndexIsReadOffThreadAndFollowsTheWatcher) {
    writeNote(QStringLiteral("Первая.md"), "старый текст");
    notes.load();
    // load() returns before the reading is finished, so the count of completed loads is awaited
    // before the index is looked at.
    ASSERT_TRUE(test::waitUntil([&] { return notes.loads() >= 1; }));
    EXPECT_EQ(notes.index().size(), 1);
    EXPECT_TRUE(notes.searchable(QStringLiteral("новинка")).isEmpty());
    writeNote(QStringLiteral("Вторая.md"), "здесь новинка");
    // Nothing calls load() again; the watcher has to notice the new file. The test waits for its
    // path in the index, as a search before that would still answer from the old one.
    ASSERT_TRUE(test::waitUntil([&] { return notes.index().contains(notePath(QStringLiteral("Вторая.md"))); }));
    const QList<NotesState::Hit> hits = notes.searchable(QStringLiteral("новинка"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].url, notePath(QStringLiteral("Вторая.md")));
}

TEST_F(SearchTest, OneSearchPerSettledQueryAndOneJournalLine) {
    addRecord(QStringLiteral("Бюджет"), {QStringLiteral("строка")});
    const auto searchLines = [] {
        QStringList lines = journal().filter(QStringLiteral("поиск «"));
        return lines;
    };
    search.show();
    search.setQuery(QStringLiteral("бю"));
    tick(100ms);
    search.setQuery(QStringLiteral("бюд"));
    tick(100ms);
    search.setQuery(QStringLiteral(" бюдж "));
    // Each new query starts the wait again. They were set at 0, 100 and 200 ms, so the search is
    // due at 380; this step reaches 379 and the next one the limit itself.
    tick(179ms);
    EXPECT_TRUE(search.results().isEmpty()) << "nothing before 180 ms of quiet";
    tick(1ms);
    // The wait being over starts the search; its result may arrive later, so it is awaited in real
    // time.
    ASSERT_TRUE(test::waitUntil([&] { return search.count() == 1; }));
    const QStringList lines = searchLines();
    // The two earlier queries were replaced before they settled and left no line. The line names
    // the query trimmed, «бюдж», though it was set with spaces around it.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("поиск «бюдж»: 1 находок за \\d+ мс$"))))
        << lines[0].toStdString();

    // One character (or one between spaces) clears at once and searches nothing.
    search.setQuery(QStringLiteral(" б "));
    // Checked before the clock moves: the old result is cleared by setQuery() itself, not after
    // the wait.
    EXPECT_EQ(search.count(), 0);
    // Well past the 180 ms, so a search that had been scheduled after all would show up in the
    // journal.
    tick(500ms);
    EXPECT_EQ(searchLines().size(), 1);

    // A close during the wait publishes nothing.
    search.setQuery(QStringLiteral("бюджет"));
    tick(100ms);
    search.close();
    tick(500ms);
    EXPECT_EQ(search.count(), 0);
    EXPECT_EQ(searchLines().size(), 1);

    // Hidden from outside, a waiting search still publishes, and show() brings it back.
    search.show();
    search.setQuery(QStringLiteral("бюджет"));
    // Unlike close(), this hides the popup and leaves both the query and the waiting search alone.
    search.setOpen(false);
    tick(200ms);
    ASSERT_TRUE(test::waitUntil([&] { return search.count() == 1; }));
    search.show();
    EXPECT_EQ(search.query(), QStringLiteral("бюджет"));
    EXPECT_EQ(search.selection(), 0);
}

TEST_F(SearchTest, SelectionStopsAtTheLastListedRowAndOpeningCloses) {
    for (int i = 0; i < 10; ++i)
        addRecord(QStringLiteral("Запись %1").arg(i), {});
    search.show();
    search.step(1);
    EXPECT_EQ(search.selection(), 0) << "no results, no move";
    search.openSelected();
    EXPECT_TRUE(search.open()) << "nothing to open keeps the popup";
    search.setQuery(QStringLiteral("запись"));
    tick(200ms);
    ASSERT_TRUE(test::waitUntil([&] { return search.count() == 10; }));
    // At the top a step up stays on the first row and does not wrap round to the last.
    search.step(-1);
    EXPECT_EQ(search.selection(), 0);
    // Twelve steps over ten results end at index 7, since the limit is the eight listed rows and
    // not the number of results.
    for (int i = 0; i < 12; ++i)
        search.step(1);
    EXPECT_EQ(search.selection(), 7) << "the eighth row is the last the popup lists";
    EXPECT_EQ(search.rows().size(), 8);
    const int id = search.results()[7].id.mid(5).toInt();
    // Cleared so that the sound checked below comes from the opening and not from earlier steps.
    calls.clear();
    search.openSelected();
    EXPECT_EQ(app.current()->id, id);
    EXPECT_EQ(app.route(), Route::library);
    EXPECT_EQ(app.filter(), Filter::all);
    EXPECT_TRUE(takeSounds().contains(QStringLiteral("tap:") + Sound::select.rawValue()));
    // Opening a result also closes the popup and drops the query and results, so the next show()
    // starts empty with the selection at 0.
    EXPECT_FALSE(search.open());
    EXPECT_TRUE(search.query().isEmpty());
    EXPECT_TRUE(search.results().isEmpty());
    search.show();
    EXPECT_EQ(search.selection(), 0);
}

TEST_F(SearchTest, OpeningEachKindGoesToItsPlace) {
    writeNote(QStringLiteral("Отчёт.md"), "текст");
    QStringList pages;
    SearchSources::shared().showSettingsPage = [&](const QString& section) { pages.append(section); };
    SearchSources::shared().tasks = [] {
        return QList<SearchTask>{{3, QStringLiteral("Отчёт сдать"), QDateTime(QDate(2026, 12, 20), QTime(9, 0)),
                                  QStringLiteral("Я")}};
    };
    SearchSources::shared().chats = [] {
        return QList<ChatItem>{{QStringLiteral("c9"), QStringLiteral("Отчёт"), QString(), QString(), 0}};
    };
    const QList<Found> found = search.compute(QStringLiteral("отчёт"));
    // The order is that of the sources, note, task, chat, and the indexes below rely on it.
    ASSERT_EQ(found.size(), 3);
    found[0].open();
    EXPECT_EQ(app.filter(), Filter::notes);
    EXPECT_EQ(app.route(), Route::library);
    EXPECT_EQ(notes.selected(), notePath(QStringLiteral("Отчёт.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("текст")) << "opened in the notes, not in the file manager";
    found[1].open();
    EXPECT_EQ(app.route(), Route::tasks);
    EXPECT_EQ(app.taskDay(), QDate(2026, 12, 20).startOfDay()) << "the found task's day, at its start";
    found[2].open();
    EXPECT_EQ(app.route(), Route::chats);
    EXPECT_EQ(app.chat(), QStringLiteral("c9"));
    // With the chat state there, the found chat is opened through it, which loads its messages.
    QStringList opened;
    // The hook is set after the results were computed, and found[2] still goes through it, so it
    // is looked up when the result is opened and not when it is found.
    SearchSources::shared().openChat = [&](const QString& id) { opened.append(id); };
    app.setChat(std::nullopt);
    found[2].open();
    EXPECT_EQ(opened, QStringList{QStringLiteral("c9")});
    EXPECT_EQ(app.route(), Route::chats);
    SearchSources::shared().openChat = {};
    // The word also stands in the account page's subtitle, so two pages match. The second is
    // opened, and the hook receives its section key, "data", not its title.
    const QList<Found> data = search.compute(QStringLiteral("данные"));
    ASSERT_EQ(data.size(), 2);
    data[1].open();
    EXPECT_EQ(pages, QStringList{QStringLiteral("data")});
    EXPECT_EQ(app.route(), Route::settings);
}

} // namespace
