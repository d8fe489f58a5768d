// Share links in the real application against the real development server: the record screen's
// share sheet creates a page with masked names and a code, copies and revokes it, keeps the link
// when the server cannot confirm the revoke, and keeps Escape to itself.
#include "DevServerTest.h"
#include "SorvelProto/JournalFiles.h"
#include "support/AppDriver.h"
#include "support/ChildProcess.h"
#include "support/InstallCopy.h"
#include "support/RunTask.h"
#include "support/XvfbDisplay.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRectF>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString email = QStringLiteral("vera@example.ru");
const QString password = QStringLiteral("long-enough-7");

class ShareWindowTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        AccountWiring wiring(server.baseURL(), tokenFileUnder(home));
        const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));
        api::test::await(
            wiring.auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
    }

    QProcessEnvironment environment() const {
        QDir().mkpath(home.runtimeDir());
        return drivenEnvironment(display.display(), socket);
    }

    [[nodiscard]] QStringList journal() const {
        return withoutTimes(readLines(home.stateHome() + QStringLiteral("/SorvelProto/Logs/actions.log")));
    }

    // The shares the server keeps, by slug, from its state file.
    nlohmann::json serverShares() const {
        QFile file(dataDirectory + QStringLiteral("/state.json"));
        if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
        const nlohmann::json shares = nlohmann::json::parse(file.readAll().toStdString()).value("shares", nlohmann::json::object());
        return shares.value("pages", nlohmann::json::object());
    }

    // The stored slugs: record id → slug.
    QJsonObject storedSlugs() const {
        QFile file(home.configHome() + QStringLiteral("/company.dumo.sorvel.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("sorvel.proto.shares")).toObject();
    }

    // The public page's status and body.
    static std::pair<int, QString> fetch(const QString& address) {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(address)};
        QNetworkReply* reply = manager.get(request);
        waitUntil([&] { return reply->isFinished(); }, 10s);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return {status, body};
    }

    bool shows(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return driver.isShown(name); }, 15s);
    }
    bool hidden(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return !driver.isShown(name); }, 15s);
    }
    QString text(AppDriver& driver, const QString& name) {
        return driver.property(name, QStringLiteral("text")).toString();
    }

    // Signed in, with the first record's share sheet open.
    void openTheSheet(AppDriver& driver) {
        ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
        driver.click(QStringLiteral("nav.recordings"));
        ASSERT_TRUE(shows(driver, QStringLiteral("lane.row.0")));
        driver.click(QStringLiteral("lane.row.0"));
        ASSERT_TRUE(shows(driver, QStringLiteral("detail.share")));
        driver.click(QStringLiteral("detail.share"));
        ASSERT_TRUE(shows(driver, QStringLiteral("detail.shareSheet.panel")));
    }

    XvfbDisplay display;
    const QString socket = home.runtimeDir() + QStringLiteral("/driver");
};

TEST_F(ShareWindowTest, TheSheetCreatesCopiesAndRevokesAPageAndKeepsEscapeToItself) {
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.recordings"));
    ASSERT_TRUE(shows(driver, QStringLiteral("lane.row.0")));
    driver.click(QStringLiteral("lane.row.0"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detailScreen")));
    const int record = driver.property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();

    // Open: no link yet, "Создать ссылку"; the names row waits for a transcript.
    driver.click(QStringLiteral("detail.share"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.shareSheet.panel")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("share.linkRow")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("share.namesRow")));
    EXPECT_EQ(driver.property(QStringLiteral("share.create"), QStringLiteral("title")), "Создать ссылку");

    // Both, masked names and a code.
    driver.click(QStringLiteral("share.chip.both"));
    ASSERT_TRUE(shows(driver, QStringLiteral("share.namesRow")));
    driver.click(QStringLiteral("share.chip.masked"));
    driver.click(QStringLiteral("share.codeSwitch"));
    ASSERT_TRUE(shows(driver, QStringLiteral("share.code")));
    const QString code = text(driver, QStringLiteral("share.code"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}$")).match(code).hasMatch()) << code.toStdString();
    driver.click(QStringLiteral("share.create"));
    ASSERT_TRUE(shows(driver, QStringLiteral("share.linkRow"))) << journal().join('\n').toStdString();

    // What the server received: the record's lines under masked names, the code, no days.
    QString slug = storedSlugs().value(QString::number(record)).toString();
    ASSERT_FALSE(slug.isEmpty());
    const nlohmann::json shares = serverShares();
    ASSERT_TRUE(shares.contains(slug.toStdString())) << shares.dump();
    const nlohmann::json body = shares[slug.toStdString()]["body"];
    EXPECT_EQ(body["password"], code.toStdString());
    EXPECT_FALSE(body.contains("days"));
    ASSERT_FALSE(body["transcript"].empty());
    for (const auto& turn : body["transcript"])
        EXPECT_TRUE(QString::fromStdString(turn["speaker"].get<std::string>()).startsWith(QStringLiteral("Собеседник ")))
            << turn.dump();
    EXPECT_EQ(body["transcript"][0]["speaker"], "Собеседник 1");
    QString link = text(driver, QStringLiteral("share.link"));
    EXPECT_EQ(link, server.url(QStringLiteral("/s/") + slug).toString());
    EXPECT_EQ(driver.property(QStringLiteral("share.linkRow"), QStringLiteral("detail")),
              QStringLiteral("Под кодом %1 - отправь его отдельным сообщением").arg(code));
    EXPECT_EQ(driver.property(QStringLiteral("share.create"), QStringLiteral("title")), "Создать заново");
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · ссылка: создана ") + slug));

    // The page asks for the code, then opens with it.
    EXPECT_EQ(fetch(link).first, 401);
    EXPECT_EQ(fetch(link + QStringLiteral("?code=") + code).first, 200);

    // "Создать заново" makes a new page and closes the earlier one, which no record points at.
    driver.click(QStringLiteral("share.create"));
    ASSERT_TRUE(waitUntil([&] { return storedSlugs().value(QString::number(record)).toString() != slug; }));
    EXPECT_TRUE(waitUntil([&] { return serverShares()[slug.toStdString()]["revoked"] == true; }));
    EXPECT_EQ(fetch(link + QStringLiteral("?code=") + code).first, 404);
    slug = storedSlugs().value(QString::number(record)).toString();
    ASSERT_TRUE(waitUntil([&] { return text(driver, QStringLiteral("share.link")).endsWith(slug); }));
    link = text(driver, QStringLiteral("share.link"));

    // Copy.
    driver.click(QStringLiteral("share.copy"));
    EXPECT_TRUE(waitUntil([&] { return driver.clipboard() == link; }));

    // Revoke with the server stopped: the page may still be public, so the link stays.
    const QString port = QString::number(server.port());
    server.stop();
    driver.click(QStringLiteral("share.revoke"));
    EXPECT_TRUE(waitUntil([&] {
        return journal().contains(QStringLiteral("плашка · Сервер не подтвердил отзыв - попробуй ещё раз"));
    })) << journal().join('\n').toStdString();
    EXPECT_TRUE(driver.isShown(QStringLiteral("share.linkRow")));
    EXPECT_EQ(storedSlugs().value(QString::number(record)).toString(), slug);

    // With the server back on its port, the revoke closes the page.
    DevServerProcess again(dataDirectory, {QStringLiteral("--port"), port});
    again.start();
    driver.click(QStringLiteral("share.revoke"));
    ASSERT_TRUE(hidden(driver, QStringLiteral("share.linkRow"))) << journal().join('\n').toStdString();
    EXPECT_TRUE(storedSlugs().value(QString::number(record)).isUndefined());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · ссылка: отозвана ") + slug));
    EXPECT_EQ(fetch(link).first, 404);

    // Escape closes the sheet and never reaches the record screen: the open theme bar stays.
    driver.set(QStringLiteral("AppState"), QStringLiteral("themeBarOpen"), true);
    driver.key(QStringLiteral("Escape"));
    ASSERT_TRUE(hidden(driver, QStringLiteral("detail.shareSheet.panel")));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("themeBarOpen")), true);
    // Its watch went with it.
    EXPECT_FALSE(driver.isShown(QStringLiteral("detail.shareSheet.escapeWatch")));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The link of one record is never shown on another record's sheet.
TEST_F(ShareWindowTest, AnotherRecordsSheetShowsNoLink) {
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openTheSheet(driver));
    driver.click(QStringLiteral("share.create"));
    ASSERT_TRUE(shows(driver, QStringLiteral("share.linkRow"))) << journal().join('\n').toStdString();
    // The sheet turned to a record without a page (the window holds only the introduction
    // record, so the sheet's record is set directly).
    driver.set(QStringLiteral("detail.shareSheet.body"), QStringLiteral("itemID"), 999);
    EXPECT_FALSE(driver.isShown(QStringLiteral("share.linkRow")));
    EXPECT_EQ(driver.property(QStringLiteral("ShareState"), QStringLiteral("link")), "");
    EXPECT_EQ(driver.property(QStringLiteral("share.create"), QStringLiteral("title")), "Создать ссылку");

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: the sheet was centred on its height, so the new link's row grew it up and down and
// put «Отозвать» where «Создать ссылку» had just been pressed; a double click revoked the new link.
// The sheet keeps its place: a row of the options moves what lies below it, the link what lies
// above it, so whatever was pressed stays under the pointer. Fault mended: a press while the sheet
// still faded in found it centred, and on a busy machine, where the fade takes its frames, the
// sheet grew both ways; the options are pressed the moment the sheet shows.
TEST_F(ShareWindowTest, WhatWasPressedStaysUnderThePointerAsTheSheetGrows) {
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())),
                     {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openTheSheet(driver));

    const auto rect = [&](const QString& name) {
        const QJsonObject found = driver.find(name);
        return QRectF(found["x"].toDouble(), found["y"].toDouble(), found["width"].toDouble(),
                      found["height"].toDouble());
    };
    // The panel once it has appeared in full and laid its rows out (other than it was): the same
    // place twice in a row, a moment apart.
    const auto steady = [&](const QRectF& was = {}) {
        QRectF now = rect(QStringLiteral("detail.shareSheet.panel"));
        waitUntil(
            [&] {
                spin(std::chrono::milliseconds(300));
                const QRectF again = rect(QStringLiteral("detail.shareSheet.panel"));
                const bool same = again == now;
                now = again;
                return same && now != was;
            },
            10s);
        return now;
    };
    struct Press {
        const char* what;
        QString control;
        // What the press brings into the sheet.
        QString appears;
        // Pressed as soon as the sheet shows, without waiting for it to stand still.
        bool atOnce = false;
    };
    const QList<Press> presses{
        {"a choice of the options", QStringLiteral("share.chip.both"), QStringLiteral("share.namesRow"), true},
        {"the create button", QStringLiteral("share.create"), QStringLiteral("share.linkRow")},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        const QRectF panel = press.atOnce ? rect(QStringLiteral("detail.shareSheet.panel")) : steady();
        const QRectF pressed = rect(press.control);
        driver.hover(press.control);
        driver.click(press.control);
        ASSERT_TRUE(shows(driver, press.appears)) << journal().join('\n').toStdString();
        const QRectF grown = steady(panel);
        EXPECT_NEAR(grown.height() - panel.height(), rect(press.appears).height(), 0.5);
        const auto same = [](double a, double b) { return std::abs(a - b) < 0.5; };
        EXPECT_TRUE(same(grown.top(), panel.top()) || same(grown.bottom(), panel.bottom()))
            << "the sheet moved both its edges: " << panel.top() << ".." << panel.bottom() << " became "
            << grown.top() << ".." << grown.bottom();
        // «Создать ссылку» turns into the wider «Создать заново»: still under the pointer.
        EXPECT_TRUE(rect(press.control).contains(pressed.center())) << "the pressed control left the pointer";
        EXPECT_FALSE(rect(QStringLiteral("share.revoke")).contains(pressed.center()));
    }

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The add screen's news block shows the server's articles, and a card opens the whole article.
TEST_F(ShareWindowTest, TheAddScreenShowsTheNewsAndACardOpensItsArticle) {
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.add"));
    ASSERT_TRUE(shows(driver, QStringLiteral("news.card.0"))) << server.console().toStdString();
    // Four articles: three cards and the button for the fourth.
    EXPECT_TRUE(driver.isShown(QStringLiteral("news.card.2")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("news.card.3")));
    EXPECT_EQ(driver.property(QStringLiteral("news.more"), QStringLiteral("title")), "Показать ещё 1");
    driver.click(QStringLiteral("news.more"));
    ASSERT_TRUE(shows(driver, QStringLiteral("news.card.3")));
    EXPECT_EQ(driver.property(QStringLiteral("news.more"), QStringLiteral("title")), "Свернуть");

    driver.click(QStringLiteral("news.card.0"));
    ASSERT_TRUE(shows(driver, QStringLiteral("news.article.title")));
    EXPECT_EQ(text(driver, QStringLiteral("news.article.title")), "Публичные ссылки на записи");
    EXPECT_TRUE(driver.isShown(QStringLiteral("news.article.more")));
    driver.key(QStringLiteral("Escape"));
    ASSERT_TRUE(hidden(driver, QStringLiteral("news.article.title")));

    // Hidden for the run.
    driver.click(QStringLiteral("news.hide"));
    ASSERT_TRUE(hidden(driver, QStringLiteral("addScreen.news")));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
