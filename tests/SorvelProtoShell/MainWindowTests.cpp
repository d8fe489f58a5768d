// The sidebar, the record lane and the themes through the application's root QML on the offscreen
// platform, over a real library seeded in the test's own home: today's, yesterday's and a year-old
// record of the same day, a note, records of one and two voices and one under transcription. And
// the window minimum on a real window.

#include "../SorvelProto/JournalFiles.h"
#include "Account/AuthState.h"
#include "Diagnostics/ConsentState.h"
#include "Library/Library.h"
#include "MainWindow/LaneModel.h"
#include "Notes/NotesState.h"
#include "Platform/Days/DayWatch.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Search/SearchState.h"
#include "Services/Preferences.h"
#include "Services/RecordingsFolder.h"
#include "Shell/ProtoApp.h"
#include "Shell/WindowMinimumSize.h"
#include "ShellFixture.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/MonthPage.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"
#include "SorvelProto/Design/ThemeSet.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelStorage/UserDefaults.h"
#include "WindowFixture.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Each test calls `open()` or `openTasks()` itself after checking `here`, so what must be in place
// before the window, such as a stored theme, can be set first.
class MainWindowTest : public test::WindowWorld {
protected:
    // Seeds the library, then opens the window.
    void open() {
        // These tests use the shared objects, because the window's QML is built over them and not
        // over a fixture's own copies.
        Library& library = Library::shared();
        library.hideIntroduction();
        const QDateTime now = QDateTime::currentDateTime();
        // Today's records a minute or two back, yet never before midnight: seeded just after it,
        // they are still today's.
        const QDateTime recent = std::max(now, now.date().startOfDay().addSecs(180));
        // The same day and month a year apart, neither of them today or yesterday.
        const QDateTime tenDaysAgo(now.date().addDays(-10), QTime(9, 30));
        // Same day and month as the next record but a year back, so both fall under one heading in
        // the lane.
        year = seed(library, QStringLiteral("Прошлогодний разбор"), QStringLiteral("S-year"), tenDaysAgo.addYears(-1),
                    {QStringLiteral("Итоги квартала")}, 1);
        tenDays = seed(library, QStringLiteral("Разбор"), QStringLiteral("S-ten"), tenDaysAgo,
                       {QStringLiteral("Итоги месяца")}, 1);
        // Two lines and two voices: the first line goes to the user and the second to the other
        // voice, which makes this the record with a participants' list. Neither word of its
        // transcript is in its title, so a search can tell the two apart.
        yesterday = seed(library, QStringLiteral("Созвон с подрядчиком"), QStringLiteral("S-yesterday"),
                         now.addDays(-1), {QStringLiteral("Смета на кровлю"), QStringLiteral("Согласна")}, 2);
        // Just after midnight, say at 00:01, `recent` is 00:03, so this record is dated 00:01 and
        // the one in work 00:02, both still today.
        today = seed(library, QStringLiteral("Планёрка"), QStringLiteral("S-today"), recent.addSecs(-120),
                     {QStringLiteral("Начинаем")}, 1);
        // A pasted text, which the library keeps as a document.
        note = library.addText(QStringLiteral("Список покупок\nмолоко"));
        // Begun but never completed, so it stays in transcription for the whole test. It is also
        // the one record made on a phone, which the device glyph check relies on.
        working = sorvel::test::written(library.beginProcessing(
            ProcessingIdentity::recording(QStringLiteral("S-working")), QStringLiteral("Интервью"),
            recent.addSecs(-60), 30, audioFor("S-working"), QStringLiteral("phone"), {}, {}));
        // Works on a copy of the state: changing it does nothing until it is handed back through
        // `updateProcessing` with the id of the attempt it belongs to.
        RecordProcessingState state = *library.processingState(working);
        state.phase = ProcessingPhase::transcribing;
        state.progress = 0.37;
        sorvel::test::written(library.updateProcessing(state, working, *state.attemptID));

        // Opened last, so the lane is first built over a seeded library.
        openWindow();
    }

    // The window opened on «Задачи», wide enough for the month and the day beside it.
    void openTasks() {
        // The hooks are filled before the window exists, so the QML finds them in place.
        ProtoApp::fillHooks();
        open();
        // A failed ASSERT only leaves this helper and not the test that called it, so callers wrap
        // it in `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_NE(window, nullptr);
        // The width comes before the click, so the calendar is laid out with room for its side
        // panels from the start.
        window->resize(1500, 900);
        click(QStringLiteral("nav.tasks"));
    }

    QString audioFor(const char* session) const {
        const QString folder = QDir(RecordingsFolder::path()).filePath(QString::fromUtf8(session));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/mixed-whisper.m4a"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really audio");
        return file.fileName();
    }

    // A finished recording of the given date whose lines alternate between the given voices.
    int seed(Library& library, const QString& title, const QString& session, const QDateTime& date,
             const QStringList& lines, int voices) {
        // The record goes through the same calls as a real one: begin, two phases, complete. A
        // change to the order of phases in the library therefore shows up here first.
        const int id = sorvel::test::written(
            library.beginProcessing(ProcessingIdentity::recording(session), title, date, 65,
                                    audioFor(session.toUtf8().constData()), QStringLiteral("linux"), {}, {}));
        // The attempt's id is read once and passed to each later step, as the steps all belong to
        // this one attempt.
        const QUuid attempt = *library.processingState(id)->attemptID;
        RecordProcessingState state = *library.processingState(id);
        // The same local copy is carried from phase to phase, with only the phase changed.
        for (const ProcessingPhase phase : {ProcessingPhase::transcribing, ProcessingPhase::finalizing}) {
            state.phase = phase;
            sorvel::test::written(library.updateProcessing(state, id, attempt));
        }
        const Voice other{100, QStringLiteral("Анна"), QColor(QStringLiteral("#7fb2ff"))};
        QList<Turn> turns;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Voice& voice = voices > 1 && i % 2 == 1 ? other : Voice::me();
            // The index fills a single digit after "00:0", so the marks read as times for up to
            // ten lines.
            turns.append({freshID(), voice, voice.name, std::nullopt, lines[i], QStringLiteral("00:0%1").arg(i)});
        }
        sorvel::test::written(library.completeProcessing(id, attempt, turns, {}));
        return id;
    }

    // The text is Cyrillic, so each character is sent as the event's text with an unknown key
    // code. The events go to the window and reach whichever item has focus, so click or focus the
    // field first.
    void type(const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), {});
        settle();
    }
    // Takes the model from the QML column itself, so the tests read the very object the window
    // draws. Null when the column isn't there or holds another kind of model.
    LaneModel* lane() const {
        QQuickItem* column = item(QStringLiteral("laneColumn"));
        return column ? qobject_cast<LaneModel*>(column->property("model").value<QObject*>()) : nullptr;
    }
    // The lane's rows as "<section>/<title>", or "<title>: <status>" with a status.
    QStringList rows() const {
        // One entry per model row and in the same order, so a position in this list is also a row
        // number in the model. Without a lane the list is empty.
        QStringList list;
        LaneModel* model = lane();
        if (!model) return list;
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex at = model->index(i);
            const QString subtitle = model->data(at, LaneModel::SubtitleRole).toString();
            list.append(model->data(at, LaneModel::SectionRole).toString() + u'/' +
                        model->data(at, LaneModel::TitleRole).toString() +
                        (subtitle.isEmpty() ? QString() : QStringLiteral(": ") + subtitle));
        }
        return list;
    }
    // Finds a record's row by its id. The name holds the present row number, which shifts as rows
    // come and go, so ask again after a change. Empty when the record isn't in the lane.
    QString rowOf(int id) const {
        LaneModel* model = lane();
        for (int i = 0; model && i < model->rowCount(); ++i)
            if (model->data(model->index(i), LaneModel::ItemIDRole).toInt() == id) return QStringLiteral("lane.row.%1").arg(i);
        return {};
    }

    // Filled by `open()`, except that the tests never get a valid id before it has run: until then
    // they're 0.
    int year = 0, tenDays = 0, yesterday = 0, today = 0, note = 0, working = 0;
};

TEST_F(MainWindowTest, TheLaneGroupsItsDaysAndSearchesTitlesAndTranscripts) {
    // Without the fixture's `here` the test ends at once, before anything is seeded or opened.
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    window->resize(1300, 760);
    click(QStringLiteral("nav.recordings"));
    AppState& state = AppState::shared();
    // The six rows counted below include the pasted text, so the filter must take in every kind of
    // record.
    state.setFilter(Filter::all);
    settle();
    ASSERT_NE(lane(), nullptr);
    // The heading is worked out from this year's date alone; the year-old record has to land under
    // the same words.
    const QString sameDay = DateName::human(QDateTime(QDate::currentDate().addDays(-10), QTime(9, 30)));
    // A snapshot of the list before any search. The role checks further down look up row numbers
    // in it, which holds only while the rows stay put.
    const QStringList all = rows();
    EXPECT_EQ(all.filter(sameDay + u'/').size(), 2) << "a year apart, one day";
    // The three are the finished meeting, the pasted text and the interview still in
    // transcription.
    EXPECT_EQ(all.filter(QStringLiteral("Сегодня/")).size(), 3) << all.join('\n').toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Сегодня/Интервью: Расшифровываю, 37%"))) << all.join('\n').toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Сегодня/Список покупок: Документ"))) << all.join(u'\n').toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Вчера/Созвон с подрядчиком")));
    EXPECT_TRUE(all.contains(sameDay + QStringLiteral("/Прошлогодний разбор")));
    EXPECT_TRUE(shown(QStringLiteral("lane.day.Сегодня")));
    // A picture of the seeded window, when asked for one.
    if (const QString shot = qEnvironmentVariable("SORVEL_LANE_SHOT"); !shot.isEmpty()) window->grabWindow().save(shot);

    // The row of two voices unfolds into its participants; one voice has no list.
    EXPECT_EQ(lane()->data(lane()->index(int(all.indexOf(QStringLiteral("Вчера/Созвон с подрядчиком")))),
                           LaneModel::HintRole),
              QStringLiteral("Участники и действия"));
    EXPECT_EQ(lane()->data(lane()->index(int(all.indexOf(sameDay + QStringLiteral("/Прошлогодний разбор")))),
                           LaneModel::HintRole),
              QStringLiteral("Действия файла"));
    // The key includes the status text, so this lookup also depends on the progress still being at
    // 37 %.
    EXPECT_EQ(lane()->data(lane()->index(int(all.indexOf(QStringLiteral("Сегодня/Интервью: Расшифровываю, 37%")))),
                           LaneModel::MadeGlyphRole),
              QStringLiteral("iphone"));

    // By title, then by a transcript line, which shows as the row's status.
    click(QStringLiteral("lane.search"));
    EXPECT_FALSE(shown(QStringLiteral("lane.search.clear"))) << "no clear button without text";
    // A lower-case part of the title is enough to find the record, so the search ignores case and
    // matches inside words.
    type(QStringLiteral("планёр"));
    EXPECT_EQ(rows(), QStringList{"Сегодня/Планёрка"});
    EXPECT_TRUE(shown(QStringLiteral("lane.search.clear")));
    click(QStringLiteral("lane.search.clear"));
    EXPECT_EQ(state.query(), QString());
    click(QStringLiteral("lane.search"));
    // The word is in a transcript line and not in the title, so the line found becomes the row's
    // subtitle.
    type(QStringLiteral("смета"));
    EXPECT_EQ(rows(), QStringList{"Вчера/Созвон с подрядчиком: Смета на кровлю"});

    // Nothing found: the panel quotes the query as typed; its button brings the list back.
    state.setQuery(QStringLiteral("  нет такого"));
    settle();
    // The content kind is checked in the model before the panel is looked for, which tells a wrong
    // rule from a panel that isn't drawn.
    EXPECT_EQ(lane()->content(), LaneViewRules::Content::noResults);
    ASSERT_TRUE(shown(QStringLiteral("laneNoResults")));
    EXPECT_EQ(item(QStringLiteral("laneNoResults.subtitle"))->property("text").toString(),
              QStringLiteral("По запросу «  нет такого» - ни в названиях, ни в расшифровках"));
    click(QStringLiteral("laneNoResults.button"));
    EXPECT_EQ(state.query(), QString());
    // All six seeded records: the two ten days back in the calendar, yesterday's, and today's
    // three.
    EXPECT_EQ(rows().size(), 6);

    // An empty section while others hold records, and the way back to all.
    click(QStringLiteral("nav.favourites"));
    // No seeded record is a favourite while the library does hold others, so this is the empty
    // section and not the empty library.
    ASSERT_TRUE(shown(QStringLiteral("laneNoFilterResults")));
    click(QStringLiteral("laneNoFilterResults.button"));
    EXPECT_EQ(state.filter(), Filter::all);
    EXPECT_EQ(rows().size(), 6);
}

// Fault mended: each new record of a batch import reset the whole lane, and each step of a record in
// work redrew every row. A new record is one inserted row and a step changes its own row only.
TEST_F(MainWindowTest, ANewRecordAndAStepOfOneInWorkTouchOnlyTheirOwnLaneRows) {
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.recordings"));
    AppState::shared().setFilter(Filter::all);
    settle();
    LaneModel* model = lane();
    ASSERT_NE(model, nullptr);
    // Three separate counters, because the end result looks alike whether the model was reset or
    // changed row by row; only the signals tell the two apart.
    int resets = 0;
    int inserted = 0;
    int changed = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&] { ++resets; });
    // Counts rows, not signals: the range includes both ends, so rows 3 to 5 add 3.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    // Counted by rows as well, so a single signal that covers the whole lane gives its full length
    // and fails the check for 1.
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed += to.row() - from.row() + 1; });
    const int before = model->rowCount();

    Library& library = Library::shared();
    RecordProcessingState state = *library.processingState(working);
    // Only the progress changes, from 0.37 to 0.52, and the phase stays, so no other row has a
    // reason to be touched.
    state.progress = 0.52;
    sorvel::test::written(library.updateProcessing(state, working, *state.attemptID));
    // The lane takes up library changes through the event loop, so the new text is waited for
    // before the signals are counted.
    ASSERT_TRUE(test::waitUntil([&] { return rows().contains(QStringLiteral("Сегодня/Интервью: Расшифровываю, 52%")); }))
        << rows().join('\n').toStdString();
    EXPECT_EQ(changed, 1);

    // Cleared so that the redraw of the progress step isn't counted against the new record.
    changed = 0;
    sorvel::test::written(library.beginProcessing(ProcessingIdentity::recording(QStringLiteral("S-next")),
                                                  QStringLiteral("Разбор"), QDateTime::currentDateTime(), 30,
                                                  audioFor("S-next"), QStringLiteral("linux"), {}, {}));
    ASSERT_TRUE(test::waitUntil([&] { return model->rowCount() == before + 1; }));
    // Gives late signals time to arrive; checked straight after the row appears, a reset that
    // follows it would be missed.
    settle();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(resets, 0);
    // One changed row is allowed besides the insertion: a neighbour may be drawn differently once
    // it no longer has the same place in its day.
    EXPECT_LE(changed, 1) << "only a row whose place in its day changed its face";
}

// Each change of the library or the selection leaves the lane as a lane made afresh would show
// it, and every row the change is not about keeps its delegate.
TEST_F(MainWindowTest, EachChangeLeavesTheLaneAsAFreshOneAndKeepsTheOtherRowsDelegates) {
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    window->resize(1300, 900);
    click(QStringLiteral("nav.recordings"));
    AppState& app = AppState::shared();
    app.setFilter(Filter::all);
    settle();
    LaneModel* model = lane();
    ASSERT_NE(model, nullptr);
    Library& library = Library::shared();
    // Reads the state afresh each time, so a step builds on what the steps before it left. It
    // needs the record to have an attempt, so it's used only before the failure.
    const auto step = [&](double progress, ProcessingPhase phase) {
        RecordProcessingState state = *library.processingState(working);
        state.phase = phase;
        state.progress = progress;
        sorvel::test::written(library.updateProcessing(state, working, *state.attemptID));
    };
    // Every role of every row, as text.
    const auto dump = [](const LaneModel& of) {
        std::vector<std::string> out;
        const QHash<int, QByteArray> roles = of.roleNames();
        // A hash gives its keys in no fixed order; sorted, the roles line up in both dumps and the
        // lines can be compared as text.
        QList<int> keys = roles.keys();
        std::sort(keys.begin(), keys.end());
        for (int i = 0; i < of.rowCount(); ++i) {
            QString line;
            // Printing through `QDebug` makes values of different types comparable as one string,
            // and a failure then shows which role differs.
            QDebug text(&line);
            for (const int role : keys)
                text << roles[role].constData() << of.data(of.index(i), role);
            out.push_back(line.toStdString());
        }
        return out;
    };
    // Held by record id and not by row, because an insertion or removal shifts the rows below it.
    // A `QPointer` turns null when its item is destroyed, so a new delegate at a reused address
    // can't pass for the old one.
    const auto delegates = [&] {
        QHash<int, QPointer<QQuickItem>> held;
        for (int i = 0; i < model->rowCount(); ++i)
            held.insert(model->data(model->index(i), LaneModel::ItemIDRole).toInt(),
                        item(QStringLiteral("lane.row.%1").arg(i)));
        return held;
    };
    // Set while the new record's case runs. That case's `remade` reads it later by reference,
    // which is why `remade` is a function and not a list.
    int added = 0;
    struct Case {
        const char* name;
        std::function<void()> change;
        // The records whose rows may be made again.
        std::function<QList<int>()> remade;
    };
    // The cases build on each other over one window: the steps of progress need the record in
    // work, so they come before its failure, and clearing the search needs the search before it.
    const std::vector<Case> cases{
        {"a step of progress", [&] { step(0.61, ProcessingPhase::transcribing); },
         [] { return QList<int>{}; }},
        {"the next phase", [&] { step(0, ProcessingPhase::finalizing); }, [] { return QList<int>{}; }},
        {"a failure",
         [&] {
             // The attempt's id is read at the moment of the call, after the two steps before it
             // have updated the record.
             sorvel::test::written(library.failProcessing(ProcessingFailure::transcriptionFailed, working,
                                                          *library.processingState(working)->attemptID));
         },
         [] { return QList<int>{}; }},
        {"a rename", [&] { library.rename(today, QStringLiteral("Планёрка по смете")); },
         [] { return QList<int>{}; }},
        {"a selection", [&] { app.openItem(yesterday, Filter::all); }, [] { return QList<int>{}; }},
        {"a new record",
         [&] {
             added = sorvel::test::written(library.beginProcessing(
                 ProcessingIdentity::recording(QStringLiteral("S-new")), QStringLiteral("Новый"),
                 QDateTime::currentDateTime(), 30, audioFor("S-new"), QStringLiteral("linux"), {}, {}));
         },
         [&] { return QList<int>{added}; }},
        {"a removal", [&] { library.remove(tenDays); }, [&] { return QList<int>{tenDays}; }},
        {"a search", [&] { app.setQuery(QStringLiteral("смета")); }, [&] { return QList<int>{}; }},
        {"the search cleared", [&] { app.setQuery(QString()); }, [&] { return QList<int>{}; }},
    };
    // The delegates are recorded anew for each case, so a case answers only for its own change and
    // not for those of the ones before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<int, QPointer<QQuickItem>> before = delegates();
        c.change();
        settle();
        // Built after the change from the same shared state, so it shows what the lane should look
        // like without any history of updates.
        const LaneModel fresh(app, library, NotesState::shared(), RecordingState::shared());
        const std::vector<std::string> shown = dump(*model);
        const std::vector<std::string> made = dump(fresh);
        // This has to stop the test: the loop below uses one index for both lists.
        ASSERT_EQ(shown.size(), made.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], made[i]) << "row " << i;
        const QHash<int, QPointer<QQuickItem>> after = delegates();
        const QList<int> remade = c.remade();
        // Only records present before and after are compared. A removed record or one hidden by
        // the search is missing from `after`, and one that comes back is missing from `before`.
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.contains(it.key()) && !remade.contains(it.key()))
                EXPECT_EQ(it.value(), before.value(it.key())) << "record " << it.key();
    }
}

TEST_F(MainWindowTest, EscapeClearsTheSearchFirstAndAFocusRequestIsTakenOnce) {
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.recordings"));
    AppState& state = AppState::shared();
    QQuickItem* field = item(QStringLiteral("lane.search"));
    ASSERT_NE(field, nullptr);
    // Two rounds, because a request that stayed set would work once and then no longer count as a
    // change.
    for (int round = 0; round < 2; ++round) {
        state.setSearchFocused(true);
        settle();
        EXPECT_TRUE(field->hasActiveFocus()) << round;
        EXPECT_FALSE(state.searchFocused()) << "the request is consumed";
        // Moves the focus away, so the second round has to win it back and can't pass on what the
        // first one left.
        window->contentItem()->forceActiveFocus();
    }
    // The focus is needed before typing, since the keys go to the focused item.
    state.setSearchFocused(true);
    settle();
    type(QStringLiteral("пла"));
    // The first Escape empties the text and keeps the focus; only the second, with nothing left to
    // clear, gives the focus up.
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(state.query(), QString());
    EXPECT_TRUE(field->hasActiveFocus()) << "the first Escape keeps the caret in the field";
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(field->hasActiveFocus());
}

TEST_F(MainWindowTest, ARowOpensOnceAndTheRecordButtonFollowsTheRecording) {
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.recordings"));
    AppState& state = AppState::shared();
    state.setFilter(Filter::all);
    settle();
    const QString row = rowOf(yesterday);
    ASSERT_FALSE(row.isEmpty());
    // Drops the sounds of the clicks so far, so the next check sees the row's own sound alone.
    takeSounds();
    click(row + QStringLiteral(".body"));
    EXPECT_EQ(state.currentID(), yesterday);
    EXPECT_EQ(takeSounds(), QStringList{"tap:swipe_right"});
    // The same record again, now selected: no sound means that the click didn't open it a second
    // time.
    click(rowOf(yesterday) + QStringLiteral(".body"));
    EXPECT_EQ(takeSounds(), QStringList{}) << "the selected row does nothing";
    // In "lane.row.N" the part at index 2 between the dots is N, the row's number in the model.
    EXPECT_TRUE(lane()->data(lane()->index(rowOf(yesterday).section('.', 2).toInt()), LaneModel::SelectedRole).toBool());

    // The disclosure unfolds the participants with their shares.
    click(rowOf(yesterday) + QStringLiteral(".disclosure"));
    // This record has two voices, so the disclosure has participants to show.
    EXPECT_TRUE(shown(rowOf(yesterday) + QStringLiteral(".participants")));
    EXPECT_EQ(takeSounds(), QStringList{"tap:timeline_day_open"});

    QQuickItem* title = item(QStringLiteral("recordButton.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("ЗАПИСАТЬ СОЗВОН"));
    // The flag is set by hand, so the wording between the click and the running recording can be
    // checked without starting one.
    state.setStartingRecording(true);
    settle();
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("ЗАПУСКАЮ…"));
    // Recording is set before starting is cleared; with both set the button already reads as
    // recording, so it doesn't pass through the idle face.
    RecordingState::shared().setRecording(true);
    state.setStartingRecording(false);
    settle();
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("ОСТАНОВИТЬ ЗАПИСЬ"));
    EXPECT_EQ(item(QStringLiteral("recordButton.dot"))->property("color").value<QColor>(), PaletteStore::trim());
    // A pause changes neither the title nor what the button does, so a paused recording can still
    // be ended from here.
    RecordingState::shared().setPaused(true);
    settle();
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("ОСТАНОВИТЬ ЗАПИСЬ")) << "paused still stops";
    RecordingState::shared().setRecording(false);
    settle();
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("ЗАПИСАТЬ СОЗВОН"));
}

TEST_F(MainWindowTest, CollapsingTheSidebarIsStoredAndLowersTheMinimum) {
    if (!here) return;
    open();
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.recordings"));
    EXPECT_EQ(window->minimumWidth(), 1224);
    // Kept from before the click, because a lower minimum must leave the window's own width alone.
    const int width = window->width();
    click(QStringLiteral("nav.collapse"));
    // The minimum falls by 80, from 1224 to 1144. It comes from the sidebar's form and follows the
    // click at once, not at the next start.
    EXPECT_EQ(window->minimumWidth(), 1144);
    EXPECT_EQ(window->width(), width) << "collapsing resizes nothing";
    EXPECT_TRUE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.navigationCollapsed")).toBool());
    // The entry is still there in the narrow form and can be clicked.
    EXPECT_TRUE(shown(QStringLiteral("nav.recordings")));
    EXPECT_EQ(item(QStringLiteral("navColumn"))->width(), 80);
    // The second click checks the way back: the stored value, the form and the minimum all return.
    click(QStringLiteral("nav.collapse"));
    EXPECT_FALSE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.navigationCollapsed")).toBool());
    EXPECT_EQ(window->minimumWidth(), 1224);
}

TEST_F(MainWindowTest, AThemeIsPickedFromTheBarAndAStoredOneIsAppliedAtStart) {
    if (!here) return;
    // Stored before the window opens, as a pick from an earlier run would be.
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.theme"), QStringLiteral("Midnight Blue"));
    // The start-up's theme step, before the window draws.
    Preferences::restoreTheme();
    open();
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.recordings"));
    QQuickItem* column = item(QStringLiteral("laneColumn"));
    ASSERT_NE(column, nullptr);
    const ProtoTheme midnight = *ThemeSets::named(QStringLiteral("Midnight Blue"));
    EXPECT_EQ(Palette::shared().theme(), midnight);
    // The expected colour comes from the same palette function for the theme, so the test holds
    // the column to the theme and not to one fixed colour.
    EXPECT_EQ(column->property("color").value<QColor>(), PaletteStore::laneBackground(midnight));

    click(QStringLiteral("nav.palette"));
    ASSERT_TRUE(shown(QStringLiteral("themeBar")));
    // The bar starts on the bright set, so this is that set's swatch and no set has to be chosen
    // first.
    click(QStringLiteral("themeBar.bg.2"));
    const ProtoTheme antwerp = *ThemeSets::named(QStringLiteral("Antwerp Blue"));
    EXPECT_EQ(Palette::shared().theme(), antwerp);
    // `column` was looked up before the pick, so this also shows that the existing column is
    // recoloured and not replaced.
    EXPECT_EQ(column->property("color").value<QColor>(), PaletteStore::laneBackground(antwerp));
    EXPECT_TRUE(shown(QStringLiteral("themeBar"))) << "a pick leaves the bar open";
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.theme")).toString(),
              QStringLiteral("Antwerp Blue"));
    // The palette is shared by the process and would hand this theme on to the next test.
    Palette::shared().setTheme(Palette::initialTheme());
}

// ---- The minimum on a real window ----

class WindowMinimumTest : public ::testing::Test {
protected:
    // Loads a small window from inline QML, with a minimum below its size, so nothing has to grow
    // at first. A constructor can't end a test, so a failure to load is kept in `errors` and
    // checked in the test.
    WindowMinimumTest() {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Sorvel.Proto\nWindow { width: 1000; height: 700; visible: true\n"
                          "  WindowMinimumSize { objectName: \"sizer\"; minimumSize: Qt.size(900, 620) } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        errors = component.errorString();
        // Leaves `sizer` null; the test checks `window` first and prints the errors.
        if (!window) return;
        sizer = window->findChild<WindowMinimumSize*>(QStringLiteral("sizer"));
        test::spin(std::chrono::milliseconds(50));
    }
    // Sets a new minimum and lets the event loop run for 50 ms, so the size returned is the one
    // after the window has answered.
    QSize sizeAfter(QSizeF minimum) {
        sizer->setMinimumSize(minimum);
        test::spin(std::chrono::milliseconds(50));
        return window->size();
    }

    // Declared before the window and so destroyed after it: the window was created by this engine
    // and must go first.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    WindowMinimumSize* sizer = nullptr;
    QString errors;
};

// Fault mended: the day panel made a card, and the ribbon a row, for every record of the day, and
// a folder of files imported at once dates hundreds of records today: each of them stayed drawn
// off the view, in the batches the window never gives back. Cards and rows are made for the
// records shown; scrolled to the day's end, its last records are there, and a card opens as before.
TEST_F(MainWindowTest, TheDayPanelAndTheRibbonMakeOnlyTheRecordsTheyShowOfADayOfHundreds) {
    if (!here) return;
    // Stops here if the helper failed; its own ASSERT would only have ended the helper, and the
    // lines below need the window.
    ASSERT_NO_FATAL_FAILURE(openTasks());
    ASSERT_TRUE(shown(QStringLiteral("dayPanel")));
    const QDateTime now = QDateTime::currentDateTime();
    // Within the last hour, but never before midnight: in the day's first hour they would be
    // yesterday's.
    const int back = std::min(3600, now.time().msecsSinceStartOfDay() / 1000);
    // The dates run evenly from `back` seconds ago up to just before now: with an hour, file 0 is
    // 3600 seconds back, each next one 30 seconds later, and file 119 is 30 seconds back.
    for (int i = 0; i < 120; ++i)
        seed(Library::shared(), QStringLiteral("Файл %1").arg(i), QStringLiteral("S-file-%1").arg(i),
             now.addSecs(-back + back * i / 120), {QStringLiteral("Строка")}, 1);
    settle();
    // What follows the prefix in the names of the items the scene shows or keeps ready, in the
    // order they lie.
    const auto made = [this](const QString& prefix) {
        QList<std::pair<qreal, QString>> found;
        // A `std::function`, because the walk calls itself for the children.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // An invisible item ends the walk for its whole subtree, so delegates hidden with
            // their parent aren't counted as made.
            if (!at->isVisible()) return;
            if (at->objectName().startsWith(prefix))
                found.append({at->mapToScene(QPointF()).y(), at->objectName().mid(prefix.size())});
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(window->contentItem());
        // Pairs compare by the vertical position first, so the names come out from top to bottom.
        std::sort(found.begin(), found.end());
        QStringList names;
        for (const auto& [y, name] : found)
            names.append(name);
        return names;
    };
    // Blocks are numbered from 0, so the day of the month less one gives today's.
    QQuickItem* todayBlock = item(QStringLiteral("block:%1").arg(now.date().day() - 1));
    ASSERT_NE(todayBlock, nullptr);
    // The block's data and not its items: the full day is known here however few rows are drawn,
    // which gives the counts below something to be measured against.
    const QVariantList todayRows = todayBlock->property("rows").toList();
    ASSERT_GT(todayRows.size(), 120);
    // The day's entries by the ribbon's keys ("r" and the record's id for a record), and its cards
    // by record.
    QStringList keys;
    // The panel names its cards by the bare id, while the ribbon uses the full key, so the two
    // cases compare against different lists.
    QStringList records;
    for (const QVariant& row : todayRows) {
        keys.append(row.toMap().value(QStringLiteral("key")).toString());
        if (keys.back().startsWith(u'r')) records.append(keys.back().mid(1));
    }

    const struct {
        const char* where;
        QString prefix;
        QStringList day;
        std::function<void()> toTheDaysEnd;
    } cases[] = {
        {"the day panel", QStringLiteral("card:"), records,
         [&] {
             // The content's height less the view's height is the furthest the panel scrolls, so
             // its last card comes into view.
             QQuickItem* scroll = item(QStringLiteral("panelScroll"));
             scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
         }},
        {"the ribbon", QStringLiteral("streamRow:"), keys,
         [&] {
             // The method is called by name because the list is known here only as a `QQuickItem`.
             // The mode aligns the end of today's block with the end of the view.
             QMetaObject::invokeMethod(item(QStringLiteral("dayStream")), "positionViewAtIndex",
                                       Q_ARG(int, now.date().day() - 1), Q_ARG(int, 2 /* ListView.End */));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The ribbon also makes rows of the days around today; only those of today count here.
        const auto ofTheDay = [&] {
            QStringList names = made(c.prefix);
            names.removeIf([&](const QString& name) { return !c.day.contains(name); });
            return names;
        };
        const QStringList atTop = ofTheDay();
        std::cout << c.where << ": made at the top " << atTop.size() << " of the day's " << c.day.size()
                  << "\n";
        // The lower bound shows that the view is really filled, the upper one that it holds far
        // fewer than the 120 files and more of the day.
        EXPECT_GT(atTop.size(), 3);
        EXPECT_LT(atTop.size(), 40);
        c.toTheDaysEnd();
        settle();
        const QStringList atEnd = ofTheDay();
        std::cout << c.where << ": made at the day's end " << atEnd.size() << "\n";
        EXPECT_LT(atEnd.size(), 40);
        ASSERT_FALSE(atEnd.isEmpty());
        // No name from the top may still be there at the end: the first rows have to be given up
        // while scrolling, or they would pile up.
        for (const QString& name : atEnd)
            EXPECT_FALSE(atTop.contains(name)) << name.toStdString();
        EXPECT_TRUE(atEnd.contains(c.day.back())) << atEnd.join(u' ').toStdString();
    }
    // The panel is still at the day's end, so the last card found is one made while scrolling;
    // opening it shows that late cards work like the first.
    const QStringList cards = made(QStringLiteral("card:"));
    ASSERT_FALSE(cards.isEmpty());
    click(QStringLiteral("card:") + cards.back());
    EXPECT_EQ(AppState::shared().currentID(), cards.back().toInt());
}

// The tasks route over the seeded library: busy days in the month panel, one selection across the
// panel, the ribbon and the day panel, a task added through the form and found again by search,
// the grid, "СЕГОДНЯ", and the change of day on the calendar's clock.
TEST_F(MainWindowTest, TheTaskCalendarFollowsOneSelectionAndAddsATask) {
    if (!here) return;
    ASSERT_NO_FATAL_FAILURE(openTasks());
    ASSERT_TRUE(shown(QStringLiteral("monthPanel")));
    ASSERT_TRUE(shown(QStringLiteral("calendarScreen")));
    AppState& state = AppState::shared();
    // Days are compared as the start of the day, so each date used with `taskDay` below has to be
    // in that form as well.
    const QDateTime today = Cal::today();
    EXPECT_EQ(state.taskDay(), today);
    const QList<QDateTime> cells = MonthPage{today}.cells();
    // Dots are named by their position on the month page. For a day that isn't on the page the
    // position is -1 and no such dot exists, which is why later days are looked for in `cells`
    // first.
    const auto dot = [&cells](const QDateTime& day) { return QStringLiteral("dot:%1").arg(cells.indexOf(Cal::startOfDay(day))); };
    const auto busy = [this](const QString& name) { return item(name)->property("busy").toBool(); };
    const QDateTime yesterdayStart = Cal::addDays(today, -1);
    EXPECT_TRUE(busy(dot(today)));
    EXPECT_TRUE(busy(dot(yesterdayStart)));
    // Nothing is seeded three days ahead, so its dot must stay plain. Near the month's end the day
    // may not be on the page, and the check is then skipped.
    const QDateTime later = Cal::addDays(today, 3);
    if (cells.contains(later)) {
        EXPECT_FALSE(busy(dot(later)));
    }
    EXPECT_EQ(item(QStringLiteral("panelTitle"))->property("text").toString(), QStringLiteral("СЕГОДНЯ"));

    // On the first of a month yesterday belongs to the month before, and this part is skipped.
    if (yesterdayStart.date().month() == today.date().month()) {
        click(dot(yesterdayStart));
        EXPECT_EQ(state.taskDay(), yesterdayStart);
        EXPECT_TRUE(shown(QStringLiteral("card:%1").arg(yesterday))) << "the day panel lists the day's record";
        EXPECT_EQ(item(QStringLiteral("panelDate"))->property("text").toString(),
                  DateName::format(yesterdayStart, QStringLiteral("d MMMM")).toUpper());
    }

    // A task for tomorrow, through the form.
    click(QStringLiteral("addDay"));
    click(QStringLiteral("kind:Задача"));
    // The text is set on the field directly; what counts here is how the form turns its fields
    // into a task, not the typing.
    item(QStringLiteral("formTitle"))->setProperty("text", QStringLiteral("Позвонить подрядчику"));
    click(QStringLiteral("formDeadlines:Завтра"));
    click(QStringLiteral("formOwners:3"));
    const QDateTime tomorrow = Cal::addDays(today, 1);
    // The preview joins the kind, the date and the owner, so this one line shows that all three
    // choices reached the form before it is sent.
    EXPECT_EQ(item(QStringLiteral("previewDetail"))->property("text").toString(),
              QStringLiteral("ЗАДАЧА · ") + DateName::format(tomorrow, QStringLiteral("d MMMM")).toUpper() +
                  QStringLiteral(" · ОЛЕГ"));
    click(QStringLiteral("formAdd"));
    EXPECT_FALSE(shown(QStringLiteral("newEntryForm")));
    // Has to stop the test on failure, since the next line takes the first task.
    ASSERT_EQ(CalendarStore::shared().tasks().size(), 1);
    const ProtoTask added = CalendarStore::shared().tasks()[0];
    EXPECT_EQ(added.day, tomorrow);
    // Read from the file itself: the task must be on disk already and not only in the store's
    // memory.
    EXPECT_TRUE(QString::fromUtf8(test::readBytes(CalendarStore::shared().fileURL())).contains(QStringLiteral("Позвонить подрядчику")));
    if (cells.contains(tomorrow)) {
        EXPECT_TRUE(busy(dot(tomorrow)));
    }

    // Found by search: the tasks route on its day, the ribbon's block at the top.
    click(QStringLiteral("todayButton"));
    // Back to today first, so the jump to tomorrow below can only come from the search result.
    EXPECT_EQ(state.taskDay(), today);
    // The search is computed directly, without the popup, so there is nothing to wait for.
    const QList<Found> found = SearchState::shared().compute(QStringLiteral("подрядчику"));
    // Looked up by the new task's id, because other results may match the same word.
    const auto task = std::find_if(found.begin(), found.end(), [&](const Found& one) {
        return one.id == QStringLiteral("task-%1").arg(added.id);
    });
    ASSERT_NE(task, found.end());
    // Runs the action the result carries, which has to change the route, the day and the ribbon's
    // position.
    task->open();
    settle();
    EXPECT_EQ(state.taskDay(), tomorrow) << "the found task's day, at its start";
    EXPECT_TRUE(shown(QStringLiteral("task:%1").arg(added.id)));
    QQuickItem* stream = item(QStringLiteral("dayStream"));
    QQuickItem* block = item(QStringLiteral("block:%1").arg(tomorrow.date().day() - 1));
    ASSERT_TRUE(stream && block);
    // At the top, as far as the content allows near the month's end.
    const double end = stream->property("originY").toDouble() + stream->property("contentHeight").toDouble() -
                       stream->height();
    // `end` is the furthest the ribbon scrolls. Early in the month the block's own position is the
    // smaller one; near the end the content runs out first and the block stops below the top. The
    // tolerance takes up fractions of a pixel.
    EXPECT_NEAR(stream->property("contentY").toDouble(), std::min(block->y(), end), 1.5)
        << "the day's block is at the top";
    // Moved to it, unless it is the month's first day, whose block is the stream's top (a run on
    // the last day of a month).
    if (tomorrow.date().day() > 1) EXPECT_GT(stream->property("contentY").toDouble(), 0);
    if (const QString shot = qEnvironmentVariable("SORVEL_CALENDAR_SHOT"); !shot.isEmpty())
        window->grabWindow().save(shot + QStringLiteral("-stream.png"));

    click(QStringLiteral("mode:grid"));
    // Only the middle view changes with the mode; the selected day and its panel stay.
    EXPECT_EQ(state.calendarMode(), QStringLiteral("grid"));
    EXPECT_TRUE(shown(QStringLiteral("monthGrid")));
    EXPECT_TRUE(shown(QStringLiteral("task:%1").arg(added.id))) << "the mode keeps the day panel";
    if (const QString shot = qEnvironmentVariable("SORVEL_CALENDAR_SHOT"); !shot.isEmpty())
        window->grabWindow().save(shot + QStringLiteral("-grid.png"));
    click(QStringLiteral("mode:stream"));

    // Midnight on the calendar's clock: today is tomorrow now.
    const QDateTime next = tomorrow.addSecs(60);
    // The clock is held at 00:01 of tomorrow and captured by value, so it doesn't depend on the
    // local variable. It's global and has to be put back at the end.
    Cal::clock() = [next] { return next; };
    // Midnight doesn't really come during the test, so the signal is sent by hand, after the
    // clock, because those who hear it ask the clock for the new day.
    Q_EMIT platform::DayWatch::shared().dayChanged();
    settle();
    // The selection hasn't moved: it still is the task's day, and only its name changes with the
    // clock.
    EXPECT_EQ(item(QStringLiteral("panelTitle"))->property("text").toString(), QStringLiteral("СЕГОДНЯ"))
        << "the selected day became today";
    click(QStringLiteral("todayButton"));
    EXPECT_EQ(state.taskDay(), tomorrow);
    // Gives the real clock back, as later tests in the process read the same hook.
    Cal::clock() = [] { return QDateTime::currentDateTime(); };
}

TEST_F(WindowMinimumTest, AWindowGrowsToItsMinimumAndNeverShrinks) {
    ASSERT_NE(window, nullptr) << errors.toStdString();
    ASSERT_NE(sizer, nullptr);
    EXPECT_EQ(window->size(), QSize(1000, 700)) << "900 × 620 is met already";
    // Only the side below its minimum grows: the width goes from 1000 to 1224 and the height stays
    // at 700, already over 620.
    EXPECT_EQ(sizeAfter({1224, 620}), QSize(1224, 700));
    EXPECT_EQ(window->minimumSize(), QSize(1224, 620));
    // The minimum itself does go down, as the next line checks, but the window keeps the width it
    // grew to.
    EXPECT_EQ(sizeAfter({1144, 620}), QSize(1224, 700)) << "a lower minimum shrinks nothing";
    EXPECT_EQ(window->minimumSize(), QSize(1144, 620));
    // The 600 asked for is under the minimum of 620 while 1300 is over 1224, so the next call must
    // end with a height of 620 and the width untouched.
    window->resize(1300, 600);
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(sizeAfter({1224, 620}), QSize(1300, 620));
    EXPECT_EQ(sizeAfter({900, 620}), QSize(1300, 620));
}

} // namespace
