// The floating widget's question path in the real application, installed apart on a private X
// server and signed in on the development server: a question typed into the card and sent with
// Return shows the answer of the server's turn engine under it, a second Return while it is being
// answered sends nothing, the dialogue continues it, and Escape collapses the widget.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class WidgetAssistantWindowTest : public InstalledAppOnDevServer {
protected:
    // The account made as the sign-in screen would, with a meeting put into its memory.
    void registerAndRemember(const QString& title, const QString& said) {
        AccountWiring wiring(server.baseURL(), home.path() + QStringLiteral("/registration-token"));
        const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));
        api::test::await(wiring.auth.verifyEmail(accepted.verificationHandle,
                                                 server.waitForCode(email, QStringLiteral("sign-up"))));
        const nlohmann::json body{{"title", title.toStdString()}, {"text", said.toStdString()},
                                  {"event_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
        auto endpoint = api::APIEndpoint<api::BinaryResponse>(
            api::HTTPMethod::post, QStringLiteral("/api/memory/remember"), {}, {{"Content-Type", "application/json"}},
            QByteArray::fromStdString(body.dump()), api::APIAuthRequirement::bearer(true), std::nullopt);
        api::test::await(wiring.client.send(std::move(endpoint)));
    }

    static int cardsOfKind(AppDriver& driver, const QString& kind) {
        int count = 0;
        for (const QJsonValue& card : driver.property(QStringLiteral("AssistantViews"), QStringLiteral("cards")).toArray())
            if (card.toObject().value(QStringLiteral("kind")).toString() == kind) ++count;
        return count;
    }
    const QString panel = QStringLiteral("widget.floatingPanel");

    // A key goes where the focus is: on a loaded machine the click's focus may come later.
    static bool focusField(AppDriver& driver, const QString& field) {
        driver.click(field);
        return waitUntil([&] { return driver.property(field, QStringLiteral("activeFocus")).toBool(); }, std::chrono::seconds(10));
    }

    static QString mode(AppDriver& driver) {
        return driver.property(QStringLiteral("WidgetLayout"), QStringLiteral("mode")).toString();
    }
};

TEST_F(WidgetAssistantWindowTest, AQuestionFromTheCardIsAnsweredUnderItAndContinuesInTheDialogue) {
    ASSERT_NO_FATAL_FAILURE(registerAndRemember(QStringLiteral("Планёрка"),
                                                QStringLiteral("Решили увеличить бюджет на треть.")));
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();

    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.handle")); }, 15s));
    driver.click(QStringLiteral("widget.handle"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.field")); }, 10s));
    EXPECT_EQ(mode(driver), QStringLiteral("compact"));
    EXPECT_EQ(driver.property(QStringLiteral("widget.search.context"), QStringLiteral("title")).toString(),
              QStringLiteral("К диалогу"));

    const QString question = QStringLiteral("что решили про бюджет?");
    ASSERT_TRUE(focusField(driver, QStringLiteral("widget.field")));
    driver.set(QStringLiteral("widget.field"), QStringLiteral("text"), question);
    driver.key(QStringLiteral("Return"), panel);
    ASSERT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("AssistantViews"), QStringLiteral("asking")).toBool() ||
               cardsOfKind(driver, QStringLiteral("question")) > 0;
    }, 10s)) << "the first Return asks";
    // Typed again at once: while the first is being answered Return sends nothing and keeps it.
    driver.set(QStringLiteral("widget.field"), QStringLiteral("text"), QStringLiteral("и ещё"));
    // On a loaded machine the first answer may already be in: then a Return rightly asks again.
    const bool stillAsking = driver.property(QStringLiteral("AssistantViews"), QStringLiteral("asking")).toBool();
    if (stillAsking) driver.key(QStringLiteral("Return"), panel);

    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.search.answer")); }, 30s))
        << QJsonDocument(driver.property(QStringLiteral("AssistantViews"), QStringLiteral("cards")).toArray()).toJson().toStdString()
        << driver.property(QStringLiteral("WidgetLayout"), QStringLiteral("quickQuestion")).toString().toStdString()
        << journal().join('\n').toStdString() << server.console().toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("widget.search.question")), question);
    EXPECT_FALSE(text(driver, QStringLiteral("widget.search.answer")).isEmpty());
    EXPECT_TRUE(driver.isShown(QStringLiteral("widget.search.continue")));
    EXPECT_EQ(cardsOfKind(driver, QStringLiteral("question")), 1) << "one question, one turn";
    if (stillAsking) {
        EXPECT_EQ(text(driver, QStringLiteral("widget.field")), QStringLiteral("и ещё"));
    }
    EXPECT_EQ(cardsOfKind(driver, QStringLiteral("answer")), 1);

    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    driver.grab(shots + QStringLiteral("/widget-question-answer.png"), QStringLiteral("widget.floatingPanel"));

    driver.click(QStringLiteral("widget.search.continue"));
    ASSERT_TRUE(waitUntil([&] { return mode(driver) == QStringLiteral("chat"); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("dialogue.answer")); }, 10s));
    EXPECT_EQ(text(driver, QStringLiteral("dialogue.answer")), text(driver, QStringLiteral("widget.search.answer")));

    driver.click(QStringLiteral("dialogue.field"));
    driver.key(QStringLiteral("Escape"), panel);
    EXPECT_TRUE(waitUntil([&] { return mode(driver) == QStringLiteral("collapsed"); }, 10s));
}

// Fault mended: a question the assistant's turn keeps silent about (nothing in the memory) is
// answered under it by the memory chat, never left with the question alone.
TEST_F(WidgetAssistantWindowTest, AQuestionTheTurnKeepsSilentAboutIsAnsweredByTheMemory) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    AppDriver* started = startSignedIn();
    ASSERT_NE(started, nullptr) << journal().join('\n').toStdString();
    AppDriver& driver = *started;
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.handle")); }, 15s));
    driver.click(QStringLiteral("widget.handle"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.field")); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("widget.field"), QStringLiteral("placeholderText")).toString(),
              QStringLiteral("Вспомнить…"));

    const QString question = QStringLiteral("что решили про бюджет?");
    ASSERT_TRUE(focusField(driver, QStringLiteral("widget.field")));
    driver.type(question, panel);
    driver.key(QStringLiteral("Return"), panel);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.search.answer")); }, 30s))
        << QJsonDocument(driver.property(QStringLiteral("AssistantViews"), QStringLiteral("cards")).toArray()).toJson().toStdString()
        << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("widget.search.question")), question);
    EXPECT_EQ(text(driver, QStringLiteral("widget.search.answer")), QStringLiteral("В памяти об этом ничего нет."));
    EXPECT_FALSE(driver.property(QStringLiteral("AssistantViews"), QStringLiteral("asking")).toBool());
    EXPECT_EQ(cardsOfKind(driver, QStringLiteral("answer")), 1);
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · агент: ход промолчал - вопрос ушёл в чат памяти")))
        << lines.join('\n').toStdString();

    quitApp();
}

} // namespace
} // namespace sorvel::test
