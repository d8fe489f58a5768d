// The notes screen in the real window (offscreen), signed in against the identity double whose
// server also summarises, over a notes folder in the test's home: "Meetings/Итоги.md" (empty),
// "Проект/План.md" and a 400-character note at the top. Reached as a user does: the sidebar's
// notes filter, the tree, a note opened in the editor. Under ctest each case is its
// own process; run whole, the fixture reads the notes state again.

#include "../SorvelProto/LaunchPassed.h"
#include "../Account/AccountTestSupport.h"
#include "Diagnostics/ConsentState.h"
#include "Notes/NotesState.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNode.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/SceneItems.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Main.qml is loaded from resources at run time, and its imports resolve to these static plugins;
// without the references the linker could leave their types out.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QString longNote() {
    QString text;
    // The sentence has 86 characters, so five rounds give 430 and the cut leaves 400. Of these 335
    // are Cyrillic letters of two bytes and 65 are spaces or punctuation of one, 735 bytes in
    // UTF-8, which is the size the tree is expected to show.
    while (text.size() < 400)
        text += QStringLiteral("Обсудили смету ремонта, сроки поставки окон и кто встречает подрядчика в понедельник. ");
    return text.left(400);
}

// Prepares settings, server double, account wiring and note files in the constructor; the window
// comes up later, in start(), so a test can still change things before it. The helpers find items
// by object name and act through real mouse and key events, then wait for the result on screen or
// on disk.
class NotesWindowTest : public test::HomeTest {
protected:
    NotesWindowTest() {
        // The stored value is the constant itself, so it stays the current version when that
        // constant changes.
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded, hence
        // here and not in start().
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        test::passLaunch();
        // The summariser is asked at request time, so an answer that a test queues after
        // construction is still found.
        server.mount([this](const auto& request, const QByteArray& path) { return summariser.answer(request, path); });
        wiring.install();
        root = vault::VaultLocationStore::live().rootURL();
        // The shared notes state outlives each test: it takes this home's folder.
        if (!test::aloneInItsProcess()) NotesState::shared().reopen();
        // One note for each of three sections, a meeting folder, a plain folder and the top, which
        // is why the tree's counts start at 1. They are on disk before the window loads.
        write(QStringLiteral("Meetings/Итоги.md"), {});
        write(QStringLiteral("Проект/План.md"), QStringLiteral("Пункты плана"));
        write(QStringLiteral("Поездка.md"), longNote());
    }

    // Signs in, shows the window and goes to the notes through the sidebar.
    void start() {
        // The sign-in comes before the QML is loaded, so the window starts with an account. The
        // fatal checks below leave start() alone, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop with it.
        test::signInToTheDouble();
        engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Main.qml")));
        // value(0) yields null when the load made no root object, so a broken QML file ends in the
        // assertion below and not in a crash.
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        window->resize(1400, 900);
        window->requestActivate();
        // Key events and focus changes depend on an active window, and activation arrives through
        // the event loop.
        ASSERT_TRUE(test::waitUntil([this] { return window->isActive(); }));
        settle();
        click(QStringLiteral("nav.notes"));
        ASSERT_TRUE(test::waitUntil([this] { return shown(QStringLiteral("notesTree")); }));
        // The tree can be on screen before it has rows; a note's row shows that the folder has
        // been read.
        ASSERT_TRUE(test::waitUntil([this] { return shown(row(QStringLiteral("Итоги"))); }));
        // The section slides in; it takes clicks once it is in place.
        test::spin(std::chrono::milliseconds(800));
    }

    static void settle() { test::spin(std::chrono::milliseconds(400)); }
    [[nodiscard]] QString path(const QString& name) const { return root + QLatin1Char('/') + name; }
    // The form in which the notes state names a note. Use it when comparing with selected() or
    // isFavourite(), and path() for the file system.
    [[nodiscard]] QString note(const QString& name) const { return vault::vaultNormalized(path(name)); }
    void write(const QString& name, const QString& text) const {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        // WriteOnly alone truncates, so a shorter text leaves nothing of the old one behind, and
        // an empty text makes an empty file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    [[nodiscard]] QString read(const QString& name) const {
        QFile file(path(name));
        // The marker keeps a missing file apart from an empty one when a test compares contents.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    static QString row(const QString& name) { return QStringLiteral("notesTree.row.") + name; }
    static QString header(const QString& name) { return QStringLiteral("notesTree.header.") + name; }

    // Null when nothing carries the name. Tests that read a property straight from the result
    // depend on an earlier step having brought the item up.
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        // A missing item gives a marker instead of an empty text, so waits can poll this while the
        // item does not exist yet.
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    QPoint centre(const QString& name) const { return test::sceneItemCentre(window->contentItem(), name); }
    void click(const QString& name) {
        // The position is optional: if none is found, the click fails with the item's name and no
        // mouse event is sent.
        const std::optional<QPoint> at = test::restingSceneItemCentre(window->contentItem(), name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    void open(const QString& name) {
        // The row has to be on screen, so the note's section must be open. The title is waited for
        // because it shows that the editor, and not just the tree, has moved to the note.
        click(row(name) + QStringLiteral(".line"));
        ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("noteEditor.title")) == name; }))
            << textOf(QStringLiteral("noteEditor.title")).toStdString() << " / "
            << NotesState::shared().selectedText().toStdString();
    }
    void type(const QString& text) {
        // The text field inserts the text an event carries, so letters can share one key code: "п"
        // goes out as Key_A with the text "п". With no modifier it is not taken for Ctrl+A. The
        // field must already have the focus.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    void chooseInMenu(const QString& action) {
        // The entries are reached through the open menu, so it is opened first; click() lets it
        // settle before the entry is looked up.
        click(QStringLiteral("noteEditor.menu"));
        click(QStringLiteral("noteEditor.menu.") + action);
    }
    // Drags with the mouse, in small steps as a hand does, from one item's centre to another's.
    void drag(const QString& from, const QString& to) {
        // Both ends are measured before the press, so a layout that shifts during the drag does
        // not bend the path.
        const QPoint start = centre(from);
        const QPoint end = centre(to);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 20; ++step) {
            // A drag begins once the pointer has moved past a threshold with the button held,
            // which a single jump may not show to the handlers. Over 300 pixels each step is 15,
            // and step 20 lands exactly on the end.
            QTest::mouseMove(window, start + (end - start) * step / 20);
            test::spin(std::chrono::milliseconds(10));
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
        settle();
    }

    // Order matters: wiring takes the server's address, so the server is declared first, and the
    // engine comes after both, so the QML is torn down while they still exist.
    test::IdentityServerDouble server;
    doubles::SummarizeServerDouble summariser;
    test::AccountWiring wiring{server.baseURL(), test::tokenFileUnder(home)};
    QString root;
    QQmlApplicationEngine engine;
    // A root object of the engine, which owns it; the fixture does not delete it.
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(NotesWindowTest, TheNotesFilterShowsTheFoldersWithCountsAndAMeetingNoteIsMarked) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Headers are named by the folder's title in capitals, so "Meetings" is looked up as MEETINGS.
    EXPECT_EQ(textOf(header(QStringLiteral("MEETINGS")) + QStringLiteral(".count")), QStringLiteral("1"));
    EXPECT_EQ(textOf(header(QStringLiteral("ПРОЕКТ")) + QStringLiteral(".count")), QStringLiteral("1"));
    EXPECT_EQ(textOf(header(QStringLiteral("БЕЗ ПАПКИ")) + QStringLiteral(".count")), QStringLiteral("1"));
    EXPECT_EQ(item(header(QStringLiteral("MEETINGS")) + QStringLiteral(".chevron"))->property("name").toString(),
              QStringLiteral("chevron.up"))
        << "the first load opens every section";

    const QString meeting = row(QStringLiteral("Итоги"));
    // The icon and the kind follow from the note lying directly in Meetings; its text is empty and
    // plays no part.
    EXPECT_EQ(item(meeting + QStringLiteral(".icon"))->property("name").toString(), QStringLiteral("sparkles"));
    EXPECT_EQ(textOf(meeting + QStringLiteral(".kind")), QStringLiteral("Из саммари встречи"));
    EXPECT_EQ(textOf(meeting + QStringLiteral(".size")), QStringLiteral("пусто"));
    EXPECT_EQ(textOf(row(QStringLiteral("План")) + QStringLiteral(".kind")), QStringLiteral("Заметка"));
    EXPECT_EQ(textOf(row(QStringLiteral("Поездка")) + QStringLiteral(".size")), QStringLiteral("735 байт"));
    EXPECT_EQ(textOf(QStringLiteral("notesTree.path")), QStringLiteral("~/Documents/SORVEL"));
    EXPECT_EQ(item(QStringLiteral("notesTree.newNote"))->property("shortcut").toString(), QStringLiteral("Ctrl+Shift+N"));
    EXPECT_EQ(item(QStringLiteral("notesTree.reveal"))->property("hint").toString(),
              QStringLiteral("Показать в файловом менеджере"));

    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Итоги")));
    EXPECT_TRUE(shown(QStringLiteral("noteEditor.badge")));
    EXPECT_TRUE(textOf(QStringLiteral("noteEditor.meta")).endsWith(QStringLiteral(" · пусто")))
        << textOf(QStringLiteral("noteEditor.meta")).toStdString();
    // The memory's chip, keyed by the note's path as the record's is by its id.
    EXPECT_TRUE(shown(QStringLiteral("noteEditor.memoryChip")));
    // The key holds the full path with the folder's own spelling, so a note in another folder with
    // the same name has another key.
    EXPECT_EQ(item(QStringLiteral("noteEditor.memoryChip"))->property("key").toString(),
              QStringLiteral("note:") + root + QStringLiteral("/Meetings/Итоги.md"));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.status")), QStringLiteral("Правки сохраняются сами"));

    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    EXPECT_FALSE(shown(QStringLiteral("noteEditor.badge")));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.body")), QStringLiteral("Пункты плана"));

    // Optional: a picture is saved when the variable names a file, and its result does not affect
    // the test.
    if (const QByteArray shot = qgetenv("SORVEL_NOTES_SCREENSHOT"); !shot.isEmpty())
        window->grabWindow().save(QString::fromLocal8Bit(shot));
}

TEST_F(NotesWindowTest, TypingSavesTheNoteOnceAndSaysWhen) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    click(QStringLiteral("noteEditor.body"));
    // The click leaves the cursor wherever it hit the text; Ctrl+End puts it at the end, so the
    // words are appended.
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" и сроки"));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("noteEditor.status")).startsWith(QStringLiteral("Сохранено в ")); }));
    // The pattern fixes the form of the time, two digits each, without depending on the clock.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Сохранено в \\d\\d:\\d\\d$"))
                    .match(textOf(QStringLiteral("noteEditor.status")))
                    .hasMatch());
    EXPECT_EQ(read(QStringLiteral("Проект/План.md")), QStringLiteral("Пункты плана и сроки"));
    // Taken after the status reported the save. If the time is unchanged after 1.5 idle seconds,
    // no later save has followed the first.
    const QDateTime written = QFileInfo(path(QStringLiteral("Проект/План.md"))).lastModified();
    test::spin(std::chrono::milliseconds(1500));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Проект/План.md"))).lastModified(), written)
        << "nothing is written again while nothing changes";
}

TEST_F(NotesWindowTest, AnOutsideEditRaisesTheConflictBarWhichOutlivesOtherChangesAndKeepsBothVersions) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    // A separate process writes, as another editor would, past the notes state. The path goes in
    // as $0, so its spaces and letters need no quoting inside the script, and printf adds no
    // newline that would spoil the exact comparison below.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf 'Чужая правка' > \"$0\""),
                                 path(QStringLiteral("Проект/План.md"))}),
              0);
    // The typing goes on from the text the editor holds, while the file already holds another:
    // this is what makes the save a conflict.
    click(QStringLiteral("noteEditor.body"));
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" и мои"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("noteEditor.keepMine")); }));
    EXPECT_TRUE(shown(QStringLiteral("noteEditor.keepTheirs")));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.status")), QStringLiteral("Правки не сохраняются"));

    // Another file of the folder changes: the reload must not hide the waiting conflict.
    write(QStringLiteral("Проект/Другое.md"), QStringLiteral("не о том"));
    // The new row shows that the reload has happened; checked earlier, the bar would prove nothing
    // about outliving it.
    ASSERT_TRUE(test::waitUntil([&] { return shown(row(QStringLiteral("Другое"))); }));
    EXPECT_TRUE(shown(QStringLiteral("noteEditor.keepMine")));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.failureBar.text")), NotesState::conflictMessage);
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.status")), QStringLiteral("Правки не сохраняются"));

    click(QStringLiteral("noteEditor.keepMine"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("noteEditor.failureBar")); }));
    // Keeping one's own text puts it under the original name, while the outside text moves to a
    // file of its own beside it, so neither is lost.
    EXPECT_EQ(read(QStringLiteral("Проект/План.md")), QStringLiteral("Пункты плана и мои"));
    EXPECT_EQ(read(QStringLiteral("Проект/План (версия из другого редактора).md")), QStringLiteral("Чужая правка"));
}

TEST_F(NotesWindowTest, ANoteDraggedOntoAClosedFolderMovesThereAndCtrlZBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The first load opens the sections, so the destination has to be closed by hand before the
    // drop can show that it opens.
    click(header(QStringLiteral("MEETINGS")) + QStringLiteral(".toggle"));
    ASSERT_FALSE(shown(row(QStringLiteral("Итоги")))) << "the section is closed";
    ASSERT_EQ(item(header(QStringLiteral("MEETINGS")) + QStringLiteral(".chevron"))->property("name").toString(),
              QStringLiteral("chevron.down"));

    // The drop goes to the header, since a closed section has no note row to aim at.
    ASSERT_NO_FATAL_FAILURE(drag(row(QStringLiteral("План")) + QStringLiteral(".line"), header(QStringLiteral("MEETINGS"))));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path(QStringLiteral("Meetings/План.md"))); }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Проект/План.md"))));
    // Итоги was hidden by the closing, so seeing it again means the section itself opened and not
    // merely that the moved note is shown.
    ASSERT_TRUE(test::waitUntil([&] { return shown(row(QStringLiteral("Итоги"))); })) << "the destination opens";
    EXPECT_TRUE(shown(row(QStringLiteral("План"))));
    EXPECT_EQ(textOf(header(QStringLiteral("MEETINGS")) + QStringLiteral(".count")), QStringLiteral("2"));

    // The key goes to the window right after the drop, with no click into the editor, so it undoes
    // the move and not some typing.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path(QStringLiteral("Проект/План.md"))); }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Meetings/План.md"))));
}

TEST_F(NotesWindowTest, TheStarPutsTheNoteAmongTheLanesFavouritesWhoseRowOpensIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    // The hint names what the next click does, so it turns to removal once the note is a
    // favourite.
    EXPECT_EQ(item(QStringLiteral("noteEditor.star"))->property("hint").toString(), QStringLiteral("В избранное"));
    click(QStringLiteral("noteEditor.star"));
    EXPECT_EQ(item(QStringLiteral("noteEditor.star"))->property("hint").toString(), QStringLiteral("Убрать из избранного"));
    EXPECT_TRUE(NotesState::shared().isFavourite(note(QStringLiteral("Проект/План.md"))));

    // Another note is opened first, so that choosing План in the lane below has to change the
    // selection.
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Поездка")));
    click(QStringLiteral("nav.favourites"));
    test::spin(std::chrono::milliseconds(800));
    QString favourite;
    ASSERT_TRUE(test::waitUntil([&] {
        // The place of the note in the lane is not assumed: the first 20 rows are searched by
        // name, and the search repeats until the row has appeared. The found name is kept for the
        // steps below.
        for (int at = 0; at < 20 && favourite.isEmpty(); ++at) {
            const QString name = QStringLiteral("lane.row.") + QString::number(at);
            if (textOf(name + QStringLiteral(".name")) == QStringLiteral("План")) favourite = name;
        }
        return !favourite.isEmpty();
    }));
    EXPECT_EQ(textOf(favourite + QStringLiteral(".kind")), QStringLiteral("Заметка"));
    click(favourite + QStringLiteral(".line"));
    // The state changes first and the editor's title follows, so each is waited for; a failure
    // tells which of them did not move.
    ASSERT_TRUE(test::waitUntil([&] { return NotesState::shared().selected() == note(QStringLiteral("Проект/План.md")); }));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("noteEditor.title")) == QStringLiteral("План"); }));
    EXPECT_TRUE(shown(QStringLiteral("noteEditor")));
    EXPECT_EQ(item(favourite)->property("active").toBool(), true) << "the lane's own choice lights the row";
}

TEST_F(NotesWindowTest, TheSummaryOfALongNoteOpensAsANoteOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(start());
    const nlohmann::json result = {{"summary", "Смета и окна."}, {"key_points", nlohmann::json::array({"Окна в среду"})}};
    // The answer is queued before the menu is used, because the request goes out as soon as the
    // entry is chosen.
    summariser.enqueue(doubles::HttpResponse::json(doubles::SummarizeServerDouble::answerBody(result)));
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Поездка")));
    chooseInMenu(QStringLiteral("summary"));
    // The wait is longer than usual, since the text goes to the server double and back before the
    // new note is written and opened.
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("noteEditor.title")) == QStringLiteral("Поездка - саммари"); },
                                std::chrono::seconds(20)));
    // A single request: opening the new note must not ask for a summary again.
    EXPECT_EQ(summariser.requestCount(), 1);
    // The summary lies beside its source, at the top of the folder, under the source's name with a
    // suffix.
    EXPECT_TRUE(read(QStringLiteral("Поездка - саммари.md")).contains(QStringLiteral("Смета и окна.")));
    EXPECT_TRUE(shown(row(QStringLiteral("Поездка - саммари"))));
}

TEST_F(NotesWindowTest, ATitleIsCommittedOnceOnFocusLossOrReturnAndATakenNameIsSaid) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    click(QStringLiteral("noteEditor.title"));
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral(" на май"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Проект/План.md")))) << "nothing is renamed while typing";
    // Clicking the body takes the focus from the title, which is the first of the two ways to
    // commit.
    click(QStringLiteral("noteEditor.body"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path(QStringLiteral("Проект/План на май.md"))); }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Проект/План.md"))));
    EXPECT_EQ(NotesState::shared().selected(), note(QStringLiteral("Проект/План на май.md")));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.title")), QStringLiteral("План на май"));
    // The whole listing is compared, so a leftover of the old name or a file from a half-typed
    // title would show.
    EXPECT_EQ(QDir(path(QStringLiteral("Проект"))).entryList(QDir::Files), QStringList{QStringLiteral("План на май.md")});

    // Return commits and keeps editing the renamed note; a second Return with the same text renames nothing.
    click(QStringLiteral("noteEditor.title"));
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral(" 2"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path(QStringLiteral("Проект/План на май 2.md"))); }));
    // The title keeps the focus after Return, so this reaches the same field. Its text now equals
    // the note's name, and the listing below must stay as it was.
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(QDir(path(QStringLiteral("Проект"))).entryList(QDir::Files), QStringList{QStringLiteral("План на май 2.md")});
    EXPECT_FALSE(shown(QStringLiteral("noteEditor.failureBar")));

    // A name another note holds: the failure bar says why, with no conflict buttons.
    write(QStringLiteral("Проект/Занято.md"), {});
    // The field is still being edited, so Ctrl+A selects the old title and the typing replaces it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Занято"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("noteEditor.failureBar")); }));
    EXPECT_TRUE(textOf(QStringLiteral("noteEditor.failureBar.text")).startsWith(QStringLiteral("Не удалось переименовать: ")))
        << textOf(QStringLiteral("noteEditor.failureBar.text")).toStdString();
    // The failure bar serves conflicts too; a refused rename has no second version, so the choice
    // between versions must stay away.
    EXPECT_FALSE(shown(QStringLiteral("noteEditor.keepMine")));
    // The refused rename leaves the note under its last good name.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Проект/План на май 2.md"))));
}

TEST_F(NotesWindowTest, TheKeysOpenFindAndReplaceOnTheNoteAndTheMenuCopiesItsText) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("noteEditor.findBar")); }));
    EXPECT_TRUE(NotesState::shared().findOpen());
    // No click comes before the typing, so the find field must take the focus by itself when the
    // bar opens.
    type(QStringLiteral("плана"));
    EXPECT_EQ(NotesState::shared().find(), QStringLiteral("плана"));
    // "Пункты плана" holds the word once, and replacing it gives the "Пункты сметы" expected
    // below.
    EXPECT_EQ(NotesState::shared().matchCount(), 1);
    click(QStringLiteral("noteEditor.findBar.replace"));
    type(QStringLiteral("сметы"));
    click(QStringLiteral("noteEditor.findBar.replaceAll"));
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.body")), QStringLiteral("Пункты сметы"));
    click(QStringLiteral("noteEditor.findBar.close"));
    EXPECT_FALSE(shown(QStringLiteral("noteEditor.findBar")));

    chooseInMenu(QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Пункты сметы"));
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Итоги")));
    // A known text is placed first; without it, an empty copy could not be told from one that left
    // the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    chooseInMenu(QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее")) << "an empty note copies nothing";
    click(QStringLiteral("noteEditor.menu"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("noteEditor.menu.summary")); }));
    EXPECT_FALSE(item(QStringLiteral("noteEditor.menu.summary"))->property("enabled").toBool()) << "an empty note has nothing to summarise";
    // Copy stays enabled on an empty note although choosing it changes nothing, as the steps above
    // showed.
    EXPECT_TRUE(item(QStringLiteral("noteEditor.menu.copy"))->property("enabled").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
}

TEST_F(NotesWindowTest, ADraftGoesToTheNoteItWasTypedForWhenAnotherNoteOpens) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
    click(QStringLiteral("noteEditor.title"));
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral(" Б"));
    // The title is still being edited, with " Б" not committed, when the click on another row
    // takes the focus. The rename must use the note the draft belongs to and not the one selected
    // by then, or Поездка would get the name.
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Поездка")));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path(QStringLiteral("Проект/План Б.md"))); }));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Поездка.md")))) << "the note opened next keeps its name";
    EXPECT_EQ(textOf(QStringLiteral("noteEditor.title")), QStringLiteral("Поездка"));
}

// A title of wide characters (emoji, CJK, accented letters) longer than a file name's 255 bytes
// renames the note to as much of it as fits, in whole characters, with no failure said.
TEST_F(NotesWindowTest, ATitleTooLongForAFileNameRenamesTheNoteToWhatFits) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Each title passes 255 bytes in UTF-8: 64 emoji of 4 bytes are 256, 100 ideographs of 3 bytes
    // are 300, and 110 pairs of "e" and a combining accent are 330. With ".md" taking 3 bytes, 252
    // are left, at most 63 emoji, 84 ideographs or 84 accented pairs.
    const QString titles[] = {QString::fromUtf8("😀").repeated(64), QString::fromUtf8("会議").repeated(50),
                              (QStringLiteral("e") + QChar(0x0301)).repeated(110)};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("План")));
        click(QStringLiteral("noteEditor.title"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        // One key event carries the whole text, as an input method commits it.
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, title, Qt::NoModifier);
        QTest::keyClick(window, Qt::Key_Return);
        // The shortened name is not known beforehand, so the wait is for the old one to go.
        ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(path(QStringLiteral("Проект/План.md"))); }))
            << textOf(QStringLiteral("noteEditor.failureBar.text")).toStdString();
        EXPECT_FALSE(shown(QStringLiteral("noteEditor.failureBar")));
        const QStringList files = QDir(path(QStringLiteral("Проект"))).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        // Drops the three characters of ".md" to get the name the title field should show.
        const QString stem = files.first().chopped(3);
        EXPECT_TRUE(files.first().endsWith(QStringLiteral(".md")));
        EXPECT_LE(files.first().toUtf8().size(), 255);
        // The name must be a beginning of the title and longer than half of it, which rules out a
        // replaced name as well as one cut far shorter than needed.
        EXPECT_TRUE(title.startsWith(stem) && stem.size() > title.size() / 2) << files.first().toStdString();
        EXPECT_EQ(textOf(QStringLiteral("noteEditor.title")), stem);
        // Back to the short name for the next title.
        QFile::rename(path(QStringLiteral("Проект/") + files.first()), path(QStringLiteral("Проект/План.md")));
        // The rename above happens outside the application, so the next round waits until the tree
        // has noticed it and has a row to click.
        ASSERT_TRUE(test::waitUntil([&] { return shown(row(QStringLiteral("План"))); }));
    }
}
