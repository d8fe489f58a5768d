// Editing and screenshots on the record screen in the real window (offscreen): typing into a turn
// writes the library at once, the find bar replaces and the undo gives back, the strips under the
// turns stack, spread and stack again, the viewer pages and stops at its ends, and captions come
// from a loopback server speaking the chat-completions reply. The window's QML modules are
// imported by the record screen's window tests of this executable.

#include "Account/AuthState.h"
#include "DetailFixture.h"
#include "Detail/RecordShots.h"
#include "Detail/ShotCaptions.h"
#include "Detail/ShotPile.h"
#include "Detail/ShotWindow.h"
#include "Detail/TranscriptEdit.h"
#include "Journal/ConsentState.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Shell/AppState.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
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

class EditingWindowTest : public test::HomeTest {
protected:
    EditingWindowTest() {
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        FileManagerReveal::opener() = [this](const QUrl& url) { opened.append(url); };
        const QString session = home.path() + QStringLiteral("/Recordings/S-edit");
        QDir().mkpath(session + QStringLiteral("/shots"));
        test::Tone{440, 10, 48000, 1, 0.2}.writeWav(session + QStringLiteral("/mixed.wav"));
        std::map<int, QString> shots;
        for (const int second : {4, 7, 8}) {
            QImage image(800, 500, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(second * 30, 200, 200));
            shots[second] = session + QStringLiteral("/shots/shot-%1.png").arg(second);
            image.save(shots[second]);
        }
        server.setHandler([](const test::HttpRequest&) {
            const QJsonObject message{{QStringLiteral("content"), QStringLiteral("«Слайд с планом».")}};
            const QJsonObject answer{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
            return test::HttpResponse::json(QJsonDocument(answer).toJson());
        });
        ShotCaptions::shared().setPortSource([port = server.port()]() -> QCoro::Task<ShotCaptions::Port> {
            co_return ShotCaptions::Port{port, nullptr};
        });

        Library& library = Library::shared();
        library.hideIntroduction();
        // An unnamed voice: the library's start-up passes leave its lines (and their ids) alone.
        const Voice voice{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        id = test::finishedRecording(
            library, QStringLiteral("S-edit"), QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 10,
            session + QStringLiteral("/mixed.wav"),
            {{freshID(), voice, voice.name, std::nullopt, QStringLiteral("Начнём с плана"), "00:00"},
             {freshID(), voice, voice.name, std::nullopt, QStringLiteral("Согласна, давай по пунктам"), "00:03"},
             {freshID(), voice, voice.name, std::nullopt, QStringLiteral("Первый пункт - бюджет"), "00:06"}},
            {}, shots);
        library.commitPendingAttachments(id);

        AuthState::shared().setPhase(AppPhase::working());
        window = test::openRecordWindow(engine, id);
        if (!window) return;
        settle();
    }

    ~EditingWindowTest() override {
        FileManagerReveal::opener() = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }

    static void settle() { test::spin(std::chrono::milliseconds(600)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(const QString& name) {
        ASSERT_TRUE(shown(name)) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, test::sceneItemCentre(window->contentItem(), name));
        settle();
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    void choose(const QString& action) {
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.") + action);
    }
    [[nodiscard]] QStringList texts() const {
        QStringList out;
        for (const Turn& turn : Library::shared().turns(id)) out.append(turn.text);
        return out;
    }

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
    EXPECT_FALSE(edit.savedAt());

    click(QStringLiteral("detail.turn.1.text.field"));
    QTest::keyClick(window, Qt::Key_End);
    type(QStringLiteral(" и сметам"));
    EXPECT_EQ(texts()[1], QStringLiteral("Согласна, давай по пунктам и сметам"));
    ASSERT_TRUE(test::waitUntil([] { return TranscriptEdit::shared().savedAt().has_value(); }));

    choose(QStringLiteral("edit"));
    ASSERT_FALSE(edit.editing());
    // The first turn is the one the player stands at, so it shows the spoken form, without marks.
    EXPECT_TRUE(shown(QStringLiteral("detail.turn.1.text.mark")));
    EXPECT_FALSE(shown(QStringLiteral("detail.turn.2.text.mark")));

    choose(QStringLiteral("find"));
    ASSERT_TRUE(shown(QStringLiteral("detail.findBar")));
    type(QStringLiteral("п"));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("—"));
    EXPECT_FALSE(item(QStringLiteral("detail.findBar.replaceAll"))->isEnabled());
    type(QStringLiteral("ункт"));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("2"));
    EXPECT_TRUE(item(QStringLiteral("detail.findBar.replaceAll"))->isEnabled());
    click(QStringLiteral("detail.findBar.replace"));
    type(QStringLiteral("вопрос"));
    click(QStringLiteral("detail.findBar.replaceAll"));
    EXPECT_EQ(texts()[1], QStringLiteral("Согласна, давай по вопросам и сметам"));
    EXPECT_EQ(texts()[2], QStringLiteral("Первый вопрос - бюджет"));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("0"));

    AppState::shared().undo();
    settle();
    EXPECT_EQ(texts(), (QStringList{original[0], QStringLiteral("Согласна, давай по пунктам и сметам"), original[2]}));
    EXPECT_EQ(textOf(QStringLiteral("detail.findBar.count")), QStringLiteral("2"));

    click(QStringLiteral("detail.findBar.find"));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(edit.findOpen());
    EXPECT_FALSE(shown(QStringLiteral("detail.findBar")));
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
    EXPECT_EQ(ShotPile::shared().open(), 7);
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.2.shots.card.1")));
    // Any later press stacks it again, wherever it lands.
    click(QStringLiteral("detail.metaLine"));
    EXPECT_EQ(ShotPile::shared().open(), -1);
    EXPECT_TRUE(shown(QStringLiteral("detail.turn.2.shots.stack")));

    click(QStringLiteral("detail.turn.2.shots.stack"));
    ASSERT_TRUE(test::waitUntil([this] {
        return textOf(QStringLiteral("detail.turn.2.shots.caption.1.text")) == QStringLiteral("Слайд с планом");
    })) << textOf(QStringLiteral("detail.turn.2.shots.caption.1.text")).toStdString();
    click(QStringLiteral("detail.turn.2.shots.card.1"));
    ShotWindow& viewer = ShotWindow::shared();
    ASSERT_TRUE(viewer.isOpen());
    EXPECT_EQ(ShotPile::shared().open(), -1) << "the press that opened the viewer stacked the strip";
    ASSERT_TRUE(shown(QStringLiteral("shotViewer.title")));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.title")), QStringLiteral("Снимок · 00:08"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("2 из 2"));
    click(QStringLiteral("shotViewer.next"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("2 из 2"));
    click(QStringLiteral("shotViewer.previous"));
    EXPECT_EQ(textOf(QStringLiteral("shotViewer.position")), QStringLiteral("1 из 2"));
    click(QStringLiteral("shotViewer.previous"));
    EXPECT_EQ(viewer.index(), 0);
    EXPECT_EQ(item(QStringLiteral("shotViewer.image"))->property("status").toInt(), 1) << "the full image loads";
    // Without a file manager on the bus the screenshot's folder opens.
    ShotWindow::shared().setBus(QDBusConnection(QStringLiteral("none")));
    click(QStringLiteral("shotViewer.reveal"));
    ASSERT_TRUE(test::waitUntil([this] { return !opened.isEmpty(); }));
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
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.position"))) << "one screenshot, no position and no arrows";
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.next")));
    click(QStringLiteral("shotViewer.close"));
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_FALSE(shown(QStringLiteral("shotViewer.title")));
    EXPECT_EQ(ShotCaptions::shared().caption(RecordShots::shared().shots(id).at(1).second), QStringLiteral("Слайд с планом"));
}

} // namespace
