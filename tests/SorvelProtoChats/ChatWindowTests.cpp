// The memory chat in the real application, installed apart on a private X server and signed in on
// the development server: the chats entry, an example question, a question about the record put in
// memory answered with a source that opens the record at the quote, a rating and a new chat.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <nlohmann/json.hpp>
#include <QSize>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class ChatWindowTest : public InstalledAppOnDevServer {};

TEST_F(ChatWindowTest, AQuestionAboutARecordInMemoryIsAnsweredWithASourceThatOpensIt) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();

    // The introduction record goes into the memory through its chip.
    driver.click(QStringLiteral("nav.recordings"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0")); }, 15s));
    driver.click(QStringLiteral("lane.row.0"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.memoryChip")); }, 15s));
    driver.click(QStringLiteral("detail.memoryChip"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("memoryGate.add")); }, 10s));
    driver.click(QStringLiteral("memoryGate.add"));
    ASSERT_TRUE(waitUntil([&] { return server.console().contains(QStringLiteral("POST /v4/api/memory/remember 200")); },
                          20s));

    // The chats entry: the list column and the introduction; an example fills the field only.
    driver.click(QStringLiteral("nav.chats"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.intro")); }, 10s));
    EXPECT_TRUE(driver.isShown(QStringLiteral("chatList")));
    EXPECT_EQ(text(driver, QStringLiteral("chat.title")), QStringLiteral("SORVEL AI"));
    EXPECT_EQ(text(driver, QStringLiteral("chat.subtitle")), QStringLiteral("ВОПРОСЫ ПО ПАМЯТИ AI · С ИСТОЧНИКАМИ"));
    driver.click(QStringLiteral("chat.example.1"));
    EXPECT_EQ(text(driver, QStringLiteral("chat.composer.field")), QStringLiteral("Кто что обещал и к какому сроку?"));
    EXPECT_FALSE(server.console().contains(QStringLiteral("/messages 200")));

    // Return sends; the answer names the record and its chip opens it on the transcript. The
    // memory's notices lie over the composer while they stand, so the click waits for the record
    // to be in memory and for its notice to go, as a person's would.
    ASSERT_TRUE(waitUntil([&] { return journal().join('\n').contains(QStringLiteral("плашка · В памяти: ")); }, 30s))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("undoNotice")); }, 10s));
    driver.set(QStringLiteral("chat.composer.field"), QStringLiteral("text"),
               QStringLiteral("Чем SORVEL отличается от чата?"));
    driver.click(QStringLiteral("chat.composer.field"));
    driver.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.turn.1.text")); }, 20s))
        << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("chat.turn.0.text")), QStringLiteral("Чем SORVEL отличается от чата?"));
    EXPECT_TRUE(text(driver, QStringLiteral("chat.turn.1.text")).startsWith(QStringLiteral("Нашёл в 1 записи.")))
        << text(driver, QStringLiteral("chat.turn.1.text")).toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("chat.composer.field")), QString());
    ASSERT_TRUE(waitUntil([&] { return text(driver, QStringLiteral("chat.title")) == "Чем SORVEL отличается от чата?"; },
                          10s));
    EXPECT_TRUE(driver.isShown(QStringLiteral("chatList.row.0")));
    EXPECT_EQ(text(driver, QStringLiteral("chatList.row.0.sources")), QStringLiteral("1 запись в ответах"));
    EXPECT_TRUE(text(driver, QStringLiteral("chat.subtitle")).startsWith(QStringLiteral("1 ЗАПИСЬ В ОТВЕТАХ · ")));

    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    driver.grab(shots + QStringLiteral("/chat-answer-with-source.png"));

    driver.click(QStringLiteral("chat.turn.1.up"));
    ASSERT_TRUE(waitUntil([&] { return server.console().contains(QStringLiteral("/feedback 200")); }, 10s));

    driver.click(QStringLiteral("chat.turn.1.source.0"));
    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("AppState"), QStringLiteral("route")).toString() ==
                                       QStringLiteral("library"); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("tab")).toString(), QStringLiteral("transcript"));
    EXPECT_TRUE(driver.property(QStringLiteral("TranscriptEdit"), QStringLiteral("findOpen")).toBool());
    EXPECT_FALSE(driver.property(QStringLiteral("TranscriptEdit"), QStringLiteral("find")).toString().isEmpty());

    // Back in the chat, a new chat empties the conversation and picks no chat.
    driver.click(QStringLiteral("nav.chats"));
    // The column that slides out while the new one comes in may be the one found first.
    ASSERT_TRUE(waitUntil(
        [&] {
            try {
                driver.click(QStringLiteral("chatList.new"));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        10s));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.intro")); }, 10s));
    EXPECT_EQ(text(driver, QStringLiteral("chat.title")), QStringLiteral("SORVEL AI"));

    // Working without an account, the page is the account card alone.
    driver.set(QStringLiteral("AuthState"), QStringLiteral("localOnly"), true);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("needsAccount")); }, 10s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("chat.composer.field")));
    driver.set(QStringLiteral("AuthState"), QStringLiteral("localOnly"), false);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.composer.field")); }, 10s));

    // With the server gone the question fails with its retry row; "ПОВТОРИТЬ" asks the same turn.
    server.stop();
    driver.set(QStringLiteral("chat.composer.field"), QStringLiteral("text"), QStringLiteral("Когда релиз?"));
    driver.click(QStringLiteral("chat.composer.field"));
    driver.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.turn.0.retry")); }, 20s));
    driver.click(QStringLiteral("chat.turn.0.retry"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.turn.0.retry")); }, 20s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("chat.turn.1")));
    EXPECT_TRUE(driver.property(QStringLiteral("ChatState"), QStringLiteral("failure"))
                    .toString()
                    .startsWith(QStringLiteral("Нет связи с сервером: ")));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    const QString output = QString::fromUtf8(app.process().readAllStandardError());
    EXPECT_FALSE(output.contains(QStringLiteral("Chat")) && output.contains(QStringLiteral(".qml:")))
        << output.toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
}

// What a question in the chat screen shows once its answer came.
void askInTheChat(AppDriver& driver, const QString& question, int answerTurn) {
    driver.set(QStringLiteral("chat.composer.field"), QStringLiteral("text"), question);
    driver.click(QStringLiteral("chat.composer.field"));
    driver.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.turn.%1.text").arg(answerTurn)); }, 20s));
}

// Fault mended: a note in the memory is a source the chip opens in the notes, found by its name
// after a restart as well (this computer's memory entries are the records' alone then).
TEST_F(ChatWindowTest, ANotesSourceOpensTheNote) {
    const QString note = home.path() + QStringLiteral("/Documents/SORVEL/Смета.md");
    const QString said = QStringLiteral("Смету согласовали с подрядчиком до конца месяца.");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(note).path()));
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(said.toUtf8() + '\n');
    }
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    {
        // The note as this computer sent it into the memory before.
        AccountWiring wiring(server.baseURL(), home.path() + QStringLiteral("/wiring-token"));
        api::test::await(wiring.auth.login(email, password));
        const nlohmann::json body{{"title", "Смета"}, {"text", said.toStdString()}, {"kind", "doc"},
                                  {"event_id", (QStringLiteral("note:") + note).toStdString()}};
        api::test::await(wiring.client.send(api::APIEndpoint<api::BinaryResponse>(
            api::HTTPMethod::post, QStringLiteral("/api/memory/remember"), {}, {{"Content-Type", "application/json"}},
            QByteArray::fromStdString(body.dump()), api::APIAuthRequirement::bearer(true), std::nullopt)));
    }
    AppDriver* started = startSignedIn();
    ASSERT_NE(started, nullptr) << journal().join('\n').toStdString();
    AppDriver& driver = *started;
    driver.click(QStringLiteral("nav.chats"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.composer.field")); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("undoNotice")); }, 10s));
    ASSERT_NO_FATAL_FAILURE(askInTheChat(driver, QStringLiteral("Что со сметой и подрядчиком?"), 1));
    ASSERT_TRUE(driver.isShown(QStringLiteral("chat.turn.1.source.0"))) << text(driver, QStringLiteral("chat.turn.1.text")).toStdString();
    // Found in a note, and said so.
    EXPECT_TRUE(text(driver, QStringLiteral("chat.turn.1.text")).startsWith(QStringLiteral("Нашёл в 1 заметке.")))
        << text(driver, QStringLiteral("chat.turn.1.text")).toStdString();
    // The chip's tip, as the chat state gives it to the view.
    const QJsonObject chip = driver.property(QStringLiteral("ChatState"), QStringLiteral("shownTurns"))
                                 .toArray()[1]
                                 .toObject()[QStringLiteral("sources")]
                                 .toArray()[0]
                                 .toObject();
    EXPECT_EQ(chip.value(QStringLiteral("record")).toString(), QStringLiteral("Смета"));
    EXPECT_EQ(chip.value(QStringLiteral("hint")).toString(), QStringLiteral("Открыть «Смета»"));

    driver.click(QStringLiteral("chat.turn.1.source.0"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("NotesState"), QStringLiteral("selected"), note, 10s))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("route")).toString(), QStringLiteral("library"));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("filter")).toString(), QStringLiteral("notes"));
    EXPECT_TRUE(driver.property(QStringLiteral("NotesState"), QStringLiteral("findOpen")).toBool());
    EXPECT_EQ(driver.property(QStringLiteral("NotesState"), QStringLiteral("text")).toString(), said + QLatin1Char('\n'));

    quitApp();
}

// Fault mended: the chat picked in the list shows its messages when the account comes back to it
// (signed out and in again), never its title over an empty page.
TEST_F(ChatWindowTest, ComingBackToAChatShowsItsMessages) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    AppDriver* started = startSignedIn();
    ASSERT_NE(started, nullptr) << journal().join('\n').toStdString();
    AppDriver& driver = *started;
    driver.click(QStringLiteral("nav.chats"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.composer.field")); }, 10s));
    ASSERT_NO_FATAL_FAILURE(askInTheChat(driver, QStringLiteral("Что решили про бюджет?"), 1));
    const QString answer = text(driver, QStringLiteral("chat.turn.1.text"));
    ASSERT_TRUE(waitUntil([&] { return text(driver, QStringLiteral("chat.title")) == "Что решили про бюджет?"; }, 10s));

    driver.invoke(QStringLiteral("AuthState"), QStringLiteral("signOut"));
    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")) != "working"; }, 10s));
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.chats"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("chat.turn.1.text")); }, 15s))
        << text(driver, QStringLiteral("chat.title")).toStdString() << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("chat.title")), QStringLiteral("Что решили про бюджет?"));
    EXPECT_EQ(text(driver, QStringLiteral("chat.turn.0.text")), QStringLiteral("Что решили про бюджет?"));
    EXPECT_EQ(text(driver, QStringLiteral("chat.turn.1.text")), answer);
    EXPECT_FALSE(driver.isShown(QStringLiteral("chat.intro")));

    quitApp();
}

} // namespace
} // namespace sorvel::test
