// The feed and the strip over real state: a library in the test's home, the work in progress, the
// application state and a manual clock.

#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/Recording/RecordingState.h"
#include "SorvelProto/Records/FeedModel.h"
#include "SorvelProto/Records/FeedRowsModel.h"
#include "SorvelProto/Records/WorkingStripModel.h"
#include "SorvelProtoLibrary/LibraryFixture.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"

#include <QSignalSpy>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

class FeedTest : public LibraryTest {
protected:
    FeedTest() {
        LibraryHooks::shared().tapSound = [this](const QString& sound) { sounds.append(sound); };
        library.hideIntroduction();
        feed.setAppState(state);
        feed.setLibrary(&library);
    }

    [[nodiscard]] QList<int> listed() const {
        QList<int> ids;
        auto* rows = static_cast<FeedRowsModel*>(feed.rows());
        for (int row = 0; row < rows->rowCount(); ++row)
            ids.append(rows->itemAt(row)->id);
        return ids;
    }

    [[nodiscard]] QList<int> allIDs() const {
        QList<int> ids;
        for (const Item& item : library.items())
            ids.append(item.id);
        return ids;
    }

    // Where the root state stands after opening a record: the record shown, under which filter.
    [[nodiscard]] std::pair<int, AppState::Filter> shown() const {
        EXPECT_EQ(state.route(), AppState::Route::library);
        return {state.selected(), state.filter()};
    }

    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recorder{false};
    AppState state{library, notes, recorder, manual.clock()};
    FeedModel feed;
    QStringList sounds;
};

TEST_F(FeedTest, ListsEightUntilExpandedAndStaysExpandedAsTheLibraryChanges) {
    EXPECT_EQ(feed.counter(), QStringLiteral("пусто"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(feed.showsExpandControl());

    for (int i = 0; i < 8; ++i)
        library.addText(QStringLiteral("Текст %1").arg(i));
    EXPECT_EQ(listed(), allIDs());
    EXPECT_FALSE(feed.showsExpandControl());
    EXPECT_EQ(feed.counter(), QStringLiteral("0 записей · 8 файлов"));

    // A ninth record pushes the oldest out of the collapsed list.
    library.addText(QStringLiteral("Девятый"));
    EXPECT_EQ(listed(), allIDs().first(8));
    EXPECT_TRUE(feed.showsExpandControl());
    EXPECT_EQ(feed.expandTitle(), QStringLiteral("ПОКАЗАТЬ ЕЩЁ 1"));

    sounds.clear();
    feed.toggleExpanded();
    EXPECT_EQ(listed(), allIDs());
    EXPECT_EQ(feed.expandTitle(), QStringLiteral("СВЕРНУТЬ"));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("swipe_left")});

    for (int i = 0; i < 4; ++i)
        library.addText(QStringLiteral("Ещё %1").arg(i));
    for (int i = 0; i < 5; ++i)
        library.remove(allIDs().last());
    EXPECT_EQ(listed(), allIDs());
    EXPECT_EQ(listed().size(), 8);
    EXPECT_FALSE(feed.showsExpandControl());
    for (int i = 0; i < 2; ++i)
        library.addText(QStringLiteral("Снова %1").arg(i));
    EXPECT_EQ(listed().size(), 10);
    EXPECT_EQ(feed.expandTitle(), QStringLiteral("СВЕРНУТЬ"));

    feed.toggleExpanded();
    EXPECT_EQ(listed(), allIDs().first(8));
    EXPECT_EQ(feed.expandTitle(), QStringLiteral("ПОКАЗАТЬ ЕЩЁ 2"));
}

TEST_F(FeedTest, RowsCarryWhatTheyDraw) {
    const int document = library.addText(QStringLiteral("Вставка"));
    const int recording = sorvel::test::written(library.beginProcessing(
        ProcessingIdentity::recording(QStringLiteral("S1")), QStringLiteral("Созвон"), manual.now(), 65,
        QStringLiteral("/tmp/a.m4a"), QStringLiteral("mac"), {}, {}));
    library.showIntroduction();
    const QAbstractItemModel* rows = feed.rows();
    const QHash<int, QByteArray> roles = rows->roleNames();
    const auto value = [&](int row, const QByteArray& role) {
        return rows->data(rows->index(row, 0), roles.key(role));
    };
    ASSERT_EQ(listed(), (QList<int>{recording, document, 1}));
    EXPECT_EQ(value(0, "subtitle").toString(), QStringLiteral("расшифровываю"));
    EXPECT_EQ(value(0, "markSymbol").toString(), QStringLiteral("waveform"));
    EXPECT_EQ(value(0, "kindLabel").toString(), QStringLiteral("ЗАПИСЬ"));
    EXPECT_EQ(value(1, "markSymbol").toString(), QStringLiteral("doc.richtext"));
    EXPECT_EQ(value(1, "subtitle").toString(), QString());
    // The introduction has two speakers: pips.
    EXPECT_EQ(value(2, "markKind").toString(), QStringLiteral("pips"));
    EXPECT_EQ(feed.counter(), QStringLiteral("2 записи · 1 файл"));

    sounds.clear();
    state.setFilter(AppState::Filter::notes);
    feed.open(document);
    EXPECT_EQ(shown(), std::pair(document, AppState::Filter::recordings));
    state.show(AppState::Route::add);
    feed.open(recording);
    EXPECT_EQ(shown(), std::pair(recording, AppState::Filter::recordings));
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("swipe_right"), QStringLiteral("swipe_right")}));
}

TEST_F(FeedTest, RenamingEndsOnceWhateverWasTyped) {
    const int id = library.addText(QStringLiteral("Старое\nназвание"));
    QSignalSpy renaming(&feed, &FeedModel::renamingIDChanged);
    feed.startRename(id);
    EXPECT_EQ(feed.renamingID(), id);
    feed.commitRename(id, QStringLiteral("  Новое  "));
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Новое"));
    EXPECT_EQ(feed.renamingID(), -1);
    EXPECT_EQ(renaming.count(), 2);
    EXPECT_EQ(undoSteps.size(), 1u);

    // A blank title changes nothing, but renaming still ends with its sound.
    feed.startRename(id);
    feed.commitRename(id, QStringLiteral(" \n "));
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Новое"));
    EXPECT_EQ(feed.renamingID(), -1);
    // The introduction is not a stored record: nothing to rename.
    library.showIntroduction();
    feed.commitRename(1, QStringLiteral("Другое"));
    EXPECT_NE(library.item(1)->title, QStringLiteral("Другое"));
    EXPECT_EQ(sounds.count(QStringLiteral("tap_chirp")), 3);
    EXPECT_EQ(undoSteps.size(), 1u);

    feed.startRename(id);
    feed.cancelRename();
    EXPECT_EQ(state.renamingID(), std::nullopt);
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Новое"));
}

TEST_F(FeedTest, TheStripFollowsTheWorkAndItsRunningTime) {
    WorkInProgress work;
    WorkingStripModel strip(work, state, manual.clock());
    QSignalSpy rows(&strip, &WorkingStripModel::rowChanged);
    EXPECT_FALSE(strip.shown());

    using Kind = WorkInProgress::JobState::Kind;
    work.setJobs({{QStringLiteral("Лекция"), {Kind::fetching, 0.37, {}, {}}, manual.now()}});
    EXPECT_TRUE(strip.shown());
    EXPECT_EQ(strip.step(), QStringLiteral("Качаю звук по ссылке - 37%"));
    EXPECT_EQ(strip.detail(), QStringLiteral("Лекция · меньше минуты"));

    // The clock is read again every 5 s while the row shows, counted from the row's start.
    manual.advance(std::chrono::seconds(58));
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(strip.detail(), QStringLiteral("Лекция · меньше минуты"));
    manual.advance(std::chrono::seconds(5));
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(strip.detail(), QStringLiteral("Лекция · идёт 1 минуту"));

    work.setJobs({{QStringLiteral("Лекция"), {Kind::done, 0, {}, {}}, manual.now()}});
    EXPECT_FALSE(strip.shown());
    state.setAddMode(AppState::AddMode::processing);
    work.setProcessing(ProcessStep::saving, QStringLiteral("Созвон"));
    EXPECT_EQ(strip.step(), QStringLiteral("Сохраняю запись"));
    EXPECT_EQ(strip.detail(), QStringLiteral("Созвон"));
    state.setAddMode(AppState::AddMode::idle);
    EXPECT_FALSE(strip.shown());
    EXPECT_EQ(rows.count(), 4);

    state.show(AppState::Route::library);
    strip.showAdd();
    EXPECT_EQ(state.route(), AppState::Route::add);
}

} // namespace
} // namespace sorvel::proto
