// Editing and screenshots on the record screen in the real window (offscreen): typing into a turn
// writes the library at once, the find bar replaces and the undo gives back, the strips under the
// turns stack, spread and stack again, the viewer pages and stops at its ends, and captions come
// from a loopback server speaking the chat-completions reply. The window's QML modules are
// imported by the record screen's window tests of this executable.

#include "Account/AuthState.h"
#include "Detail/ShotCaptions.h"
#include "Detail/ShotPile.h"
#include "Detail/ShotWindow.h"
#include "Detail/TranscriptEdit.h"
#include "DetailFixture.h"
#include "Diagnostics/ConsentState.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Recording/RecordShots.h"
#include "RootState/AppState.h"
#include "Services/FileManagerReveal.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/PulseAudioFixture.h"
#include "support/SceneItems.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Each test gets a fresh home, engine and window from this fixture, while the library, editor,
// captions and app state are shared objects that outlive it. The constructor therefore puts the
// state the tests rely on back before it opens the window.
class EditingWindowTest : public test::HomeTest {
protected:
    EditingWindowTest() {
        // The shared library outlives each test: it starts from this test's home.
        proto::Library::shared().reopen();
        // So does the editor, whose edits and times are kept by record id.
        TranscriptEdit::shared().reset();
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        FileManagerReveal::opener() = [this](const QUrl& url) { opened.append(url); };
        const QString session = home.path() + QStringLiteral("/Recordings/S-edit");
        QDir().mkpath(session + QStringLiteral("/shots"));
        test::Tone{440, 10, 48000, 1, 0.2}.writeWav(session + QStringLiteral("/mixed.wav"));
        std::map<int, QString> shots;
        // The seconds decide the strips. The turns start at 0, 3 and 6, so 4 falls to the second
        // turn, 7 and 8 to the third, and the first turn gets none. The hues come out as 120, 210
        // and 240, so the images differ.
        for (const int second : {4, 7, 8}) {
            QImage image(800, 500, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(second * 30, 200, 200));
            shots[second] = session + QStringLiteral("/shots/shot-%1.png").arg(second);
            image.save(shots[second]);
        }
        // Every request gets the same reply. Its text carries quotation marks and a full stop,
        // while the tests expect the bare words, so a caption passes only if both were trimmed on
        // the way.
        server.setHandler([](const test::HttpRequest&) {
            const QJsonObject message{{QStringLiteral("content"), QStringLiteral("«Слайд с планом».")}};
            const QJsonObject answer{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
            return test::HttpResponse::json(QJsonDocument(answer).toJson());
        });
        // The port is copied into the closure, so the source kept by the shared object holds no
        // pointer to this fixture.
        ShotCaptions::shared().setPortSource([port = server.port()]() -> QCoro::Task<ShotCaptions::Port> {
            co_return ShotCaptions::Port{port, nullptr};
        });

        Library& library = Library::shared();
        library.hideIntroduction();
        // An unnamed voice: the library's start-up passes leave its lines (and their ids) alone.
        const Voice voice{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        // The start marks 00:00, 00:03 and 00:06 cut the ten seconds of tone into three stretches.
        // The texts matter too: «пункт» occurs in two turns and «план» in one, which is what the
        // find bar tests count on.
        id = test::finishedRecording(
            library, QStringLiteral("S-edit"), QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 10,
            session + QStringLiteral("/mixed.wav"),
            {{freshID(), voice, voice.name, std::nullopt, QStringLiteral("Начнём с плана"), "00:00"},
             {freshID(), voice, voice.name, std::nullopt, QStringLiteral("Согласна, давай по пунктам"), "00:03"},
             {freshID(), voice, voice.name, std::nullopt, QStringLiteral("Первый пункт - бюджет"), "00:06"}},
            {}, shots);
        sorvel::test::written(library.commitPendingAttachments(id));

        AuthState::shared().setPhase(AppPhase::working());
        // A constructor cannot use the ASSERT macros, because they return a value. A window that
        // failed to open is left null here, and each test checks for that before it touches a
        // helper, since the helpers use the pointer unchecked.
        window = test::openRecordWindow(engine, id);
        if (!window) return;
        settle();
    }

    ~EditingWindowTest() override {
        FileManagerReveal::opener() = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }

    // A fixed spin of the event loop, enough for clicks and bindings. What depends on a server or
    // a delayed save is waited for with waitUntil instead.
    static void settle() { test::spin(std::chrono::milliseconds(600)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    // A missing item and an empty one both read as an empty string, so a test that must tell them
    // apart asks shown() first.
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The ASSERT leaves this helper alone, not the test that called it. After a failed click the
    // test runs on, and its later checks fail in turn, so the first message is the one to read.
    void click(const QString& name) {
        const std::optional<QPoint> at = test::restingSceneItemCentre(window->contentItem(), name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    // The character travels in the event's text, and the key code is just A or Space. That is how
    // Cyrillic gets in without a keyboard layout. The events go to whatever has the focus, so a
    // field must hold it beforehand.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    // The entry is pressed after the menu has settled, since its position is looked up at that
    // moment. Choosing "edit" toggles: the first call turns editing on, the next one off.
    void choose(const QString& action) {
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.") + action);
    }
    // Reads by the fixture's id, so it gives this record's turns even while another record is on
    // the screen.
    [[nodiscard]] QStringList texts() const {
        QStringList out;
        for (const Turn& turn : Library::shared().turns(id)) out.append(turn.text);
        return out;
    }
    // What each row is shown with, out of editing and in it.
    [[nodiscard]] QStringList rows() const {
        // Goes over the fixture's three turns by number. A missing row leaves a visible marker in
        // the list, so a failed comparison shows which row was absent.
        QStringList out;
        for (int at = 0; at < 3; ++at) {
            QQuickItem* row = item(QStringLiteral("detail.turn.%1.text").arg(at));
            out.append(row ? row->property("plain").toString() : QStringLiteral("<нет строки>"));
        }
        return out;
    }
    [[nodiscard]] QStringList fields() const {
        QStringList out;
        for (int at = 0; at < 3; ++at) out.append(textOf(QStringLiteral("detail.turn.%1.text.field").arg(at)));
        return out;
    }
    // A hidden label counts as no time, whatever text it still holds. An expected empty string
    // therefore means that nothing is shown in the header.
    [[nodiscard]] QString editedAt() const {
        return shown(QStringLiteral("detail.editedAt")) ? textOf(QStringLiteral("detail.editedAt")) : QString();
    }
    // Through the find bar, as a user replaces.
    void replaceAll(const QString& find, const QString& replacement) {
        // Leaves the bar open with both words in it. Since type() clears nothing first, the helper
        // is meant for a bar whose fields are still empty.
        choose(QStringLiteral("find"));
        click(QStringLiteral("detail.findBar.find"));
        type(find);
        click(QStringLiteral("detail.findBar.replace"));
        type(replacement);
        click(QStringLiteral("detail.findBar.replaceAll"));
    }
    // What the window's Ctrl+Z runs.
    void undo() {
        // Calls the application's undo directly, with no key press, so the result does not hang on
        // which field has the focus. The spin lets rows and fields follow before they are read.
        AppState::shared().undo();
        settle();
    }

    // Members are destroyed in reverse order, so the engine goes before the sound fixture and the
    // caption server it may still be using. The window pointer is borrowed and nothing here
    // deletes it.
    test::LoopbackHttpServer server;
    test::PulseAudioFixture pulse;
    QList<QUrl> opened;
    int id = 0;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(EditingWindowTest, TypingWritesTheLibraryAtOnceAndTheFindBarReplacesWithAnUndo) {
    ASSERT_NE(window, nullptr);
    const QStringList original = texts();
    TranscriptEdit& edit = TranscriptEdit::shared();
    choose(QStringLiteral("edit"));
    ASSERT_TRUE(edit.editing());
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.0.text.field")));
    EXPECT_EQ(textOf(QStringLiteral("detail.turn.1.text.field")), original[1]);
    EXPECT_EQ(texts(), original) << "turning editing on writes nothing";
    // Holds because the constructor reset the shared editor. It also gives the later wait its
    // meaning: the time that appears there comes from the typing.
    EXPECT_FALSE(edit.savedAt());

    click(QStringLiteral("detail.turn.1.text.field"));
    // The click lands in the middle of the field and puts the cursor there. End moves it behind
    // the last letter, so the typed words are appended.
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral(" и сметам"));
    EXPECT_EQ(texts()[1], QStringLiteral("Согласна, давай по пунктам и сметам"));
    // The text is in the library straight after the keys, as the check above shows, but the save
    // time may come later and is waited for apart.
    ASSERT_TRUE(test::waitUntil([] { return TranscriptEdit::shared().savedAt().has_value(); }));

    choose(QStringLiteral("edit"));
    ASSERT_FALSE(edit.editing());
    // The first turn is the one the player stands at, so it shows the spoken form, without marks.
    EXPECT_TRUE(shown(QStringLiteral("detail.turn.1.text.mark")));
    EXPECT_FALSE(shown(QStringLiteral("detail.turn.2.text.mark")));

    choose(QStringLiteral("find"));
    ASSERT_TRUE(shown(QStringLiteral("detail.findBar")));
    // Typed without clicking a field first, so this also shows that opening the bar gives its find
    // field the focus. One letter is too short to search: a dash stands for the count and
    // replacing is off.
    type(QStringLiteral("п"));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("—"));
    EXPECT_FALSE(item(QStringLiteral("detail.findBar.replaceAll"))->isEnabled());
    type(QStringLiteral("ункт"));
    // «пункт» is found inside «пунктам» in the second turn and as a whole word in the third, which
    // makes two.
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("2"));
    EXPECT_TRUE(item(QStringLiteral("detail.findBar.replaceAll"))->isEnabled());
    click(QStringLiteral("detail.findBar.replace"));
    type(QStringLiteral("вопрос"));
    click(QStringLiteral("detail.findBar.replaceAll"));
    // Only the found letters are exchanged, so the ending stays: «пункт» + «ам» becomes «вопрос» +
    // «ам».
    EXPECT_EQ(texts()[1], QStringLiteral("Согласна, давай по вопросам и сметам"));
    EXPECT_EQ(texts()[2], QStringLiteral("Первый вопрос - бюджет"));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("0"));

    AppState::shared().undo();
    settle();
    // The undo takes back the replacement and nothing older: the words typed before it are still
    // there, and the bar's count returns from 0 to 2.
    EXPECT_EQ(texts(), (QStringList{original[0], QStringLiteral("Согласна, давай по пунктам и сметам"), original[2]}));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("2"));

    // Puts the focus into the bar first, so that Escape is received there.
    click(QStringLiteral("detail.findBar.find"));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(edit.findOpen());
    EXPECT_FALSE(shown(QStringLiteral("detail.findBar")));
}

// Replaced, the editing mode opened and closed with no typing, the bar closed, Ctrl+Z: the undo
// that says it undid has undone, in the library and in the rows.
TEST_F(EditingWindowTest, AReplacementUndoneAfterTheEditingModeWasOpenedIsUndone) {
    ASSERT_NE(window, nullptr);
    const QStringList original = texts();
    replaceAll(QStringLiteral("план"), QStringLiteral("график"));
    ASSERT_EQ(texts()[0], QStringLiteral("Начнём с графика"));
    EXPECT_EQ(rows(), texts());

    choose(QStringLiteral("edit"));
    ASSERT_TRUE(TranscriptEdit::shared().editing());
    // The fields must open on the replaced text. Opened on the old one, they could write it back
    // or stop the undo from recognising its own result.
    EXPECT_EQ(fields(), texts());
    choose(QStringLiteral("edit"));
    ASSERT_FALSE(TranscriptEdit::shared().editing());
    EXPECT_EQ(texts()[0], QStringLiteral("Начнём с графика")) << "opening the fields wrote nothing";
    click(QStringLiteral("detail.findBar.find"));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(shown(QStringLiteral("detail.findBar")));

    undo();
    // The notice alone proves little, so the library and the rows are both compared with the
    // original after it.
    EXPECT_EQ(AppState::shared().undoNotice(), QStringLiteral("Отменено: замену «план» на «график»"));
    EXPECT_EQ(texts(), original);
    EXPECT_EQ(rows(), original);
}

// Each step read twice, from the window and from the library: the fields follow a replace-all
// and its undo, typing since the replacement stays, and the header's edit time is the record's
// own, never another's.
TEST_F(EditingWindowTest, RowsFieldsAndTheHeaderShowWhatTheLibraryHolds) {
    ASSERT_NE(window, nullptr);
    const QStringList original = texts();
    choose(QStringLiteral("edit"));
    EXPECT_EQ(fields(), original);
    EXPECT_EQ(editedAt(), QString());

    replaceAll(QStringLiteral("пункт"), QStringLiteral("вопрос"));
    EXPECT_EQ(texts(), (QStringList{original[0], QStringLiteral("Согласна, давай по вопросам"),
                                    QStringLiteral("Первый вопрос - бюджет")}));
    EXPECT_EQ(fields(), texts()) << "the fields show the replacement at once";
    // The expected time is asked of the editor, so no clock value is fixed here. The same call at
    // the end shows that the time is kept for this record while others are open.
    EXPECT_EQ(editedAt(), QStringLiteral("· ПРАВЛЕНО В ") + TranscriptEdit::shared().savedAtOf(id));

    click(QStringLiteral("detail.turn.2.text.field"));
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral("!"));
    EXPECT_EQ(texts()[2], QStringLiteral("Первый вопрос - бюджет!")) << "typing goes on from the replaced text";
    EXPECT_EQ(fields(), texts());

    undo();
    // The undo works turn by turn. The second turn is as the replacement left it and gets its old
    // text back; the third has gained a «!» since, so it keeps «вопрос» along with the typing.
    EXPECT_EQ(texts(), (QStringList{original[0], original[1], QStringLiteral("Первый вопрос - бюджет!")}));
    EXPECT_EQ(fields(), texts());
    choose(QStringLiteral("edit"));
    ASSERT_FALSE(TranscriptEdit::shared().editing());
    EXPECT_EQ(rows(), texts());

    // A new recording and a freshly added document: no edit time of this record on them.
    Library& library = Library::shared();
    const Voice voice{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
    const int fresh = test::finishedRecording(
        library, QStringLiteral("S-fresh"), QStringLiteral("Новая"), QDateTime::currentDateTime(), 5,
        home.path() + QStringLiteral("/Recordings/S-fresh/mixed.wav"),
        {{freshID(), voice, voice.name, std::nullopt, QStringLiteral("Новая запись"), "00:00"}});
    AppState::shared().openItem(fresh, Filter::all);
    settle();
    ASSERT_NE(item(QStringLiteral("detail.turn.0.text")), nullptr);
    EXPECT_EQ(item(QStringLiteral("detail.turn.0.text"))->property("plain").toString(), QStringLiteral("Новая запись"));
    EXPECT_EQ(editedAt(), QString());
    const int document = library.addText(QStringLiteral("Заметка с планёрки"));
    AppState::shared().openItem(document, Filter::all);
    settle();
    EXPECT_EQ(editedAt(), QString());
    AppState::shared().openItem(id, Filter::all);
    settle();
    EXPECT_EQ(editedAt(), QStringLiteral("· ПРАВЛЕНО В ") + TranscriptEdit::shared().savedAtOf(id));
}

TEST_F(EditingWindowTest, StripsStackAndSpreadAndTheViewerPagesToItsEnds) {
    ASSERT_NE(window, nullptr);
    // One screenshot in the second turn's stretch, two in the last one's.
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.1.shots.card.0")));
    EXPECT_FALSE(shown(QStringLiteral("detail.turn.0.shots")));
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.2.shots.stack")));
    EXPECT_EQ(textOf(QStringLiteral("detail.turn.2.shots.count")), QStringLiteral("2 СНИМКА"));
    EXPECT_FALSE(shown(QStringLiteral("detail.turn.2.shots.spread")));

    click(QStringLiteral("detail.turn.2.shots.stack"));
    // The open strip is known by a number, here 7, which is the second of its first screenshot.
    // With no strip open it is -1.
    EXPECT_EQ(ShotPile::shared().open(), 7);
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.2.shots.card.1")));
    // Any later press stacks it again, wherever it lands.
    click(QStringLiteral("detail.metaLine"));
    EXPECT_EQ(ShotPile::shared().open(), -1);
    EXPECT_TRUE(shown(QStringLiteral("detail.turn.2.shots.stack")));

    click(QStringLiteral("detail.turn.2.shots.stack"));
    // The caption has to come back from the server, so it is polled for. The text after << shows
    // what stood there if the wait runs out.
    ASSERT_TRUE(test::waitUntil([this] {
        return textOf(QStringLiteral("detail.turn.2.shots.caption.1.text")) == QStringLiteral("Слайд с планом");
    })) << textOf(QStringLiteral("detail.turn.2.shots.caption.1.text")).toStdString();
    click(QStringLiteral("detail.turn.2.shots.card.1"));
    ShotWindow& viewer = ShotWindow::shared();
    ASSERT_TRUE(viewer.isOpen());
    EXPECT_EQ(ShotPile::shared().open(), -1) << "the press that opened the viewer stacked the strip";
    ASSERT_TRUE(shown(QStringLiteral("shotViewer.title")));
    // Card 1 is the strip's second screenshot, taken at second 8, hence 00:08 and the position 2
    // of 2.
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.title")), QStringLiteral("Снимок · 00:08"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("2 из 2"));
    // At the last screenshot the next button changes nothing and does not wrap round to the first.
    // The second press on previous below checks the same at index 0.
    click(QStringLiteral("shotViewer.next"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("2 из 2"));
    click(QStringLiteral("shotViewer.previous"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("1 из 2"));
    click(QStringLiteral("shotViewer.previous"));
    EXPECT_EQ(viewer.index(), 0);
    // In QML an Image's status 1 is Ready; an image that failed to load or is still loading has
    // another value.
    EXPECT_EQ(item(QStringLiteral("shotViewer.image"))->property("status").toInt(), 1) << "the full image loads";
    // Without a file manager on the bus the screenshot's folder opens.
    ShotWindow::shared().setBus(QDBusConnection(QStringLiteral("none")));
    click(QStringLiteral("shotViewer.reveal"));
    ASSERT_TRUE(test::waitUntil([this] { return !opened.isEmpty(); }));
    // The fixture's screenshots share one folder, so the check is about the folder and not about
    // which of them is on view.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(RecordShots::shared().shots(id).at(1).second).absolutePath()));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.title")));

    // Opened again after Escape, and closed by its button.
    click(QStringLiteral("detail.turn.1.shots.card.0"));
    EXPECT_TRUE(viewer.isOpen());
    ASSERT_TRUE(shown(QStringLiteral("shotViewer.title")));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.title")), QStringLiteral("Снимок · 00:04"));
    // The viewer pages within the strip it was opened from. The record has three screenshots, yet
    // this strip's single one leaves nothing to page to.
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.position"))) << "one screenshot, no position and no arrows";
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.next")));
    click(QStringLiteral("shotViewer.close"));
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.title")));
    // Captions are looked up by the screenshot's path, and the one fetched while the strip was
    // spread is still held after the viewer has closed.
    EXPECT_EQ(ShotCaptions::shared().caption(RecordShots::shared().shots(id).at(1).second), QStringLiteral("Слайд с планом"));
}

} // namespace
