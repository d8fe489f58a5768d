// Captions against a loopback server speaking the chat-completions reply: the request's body,
// one screenshot at a time in queue order, a failure dropping what waits, an error body without
// "choices", and the store read again after a restart; the cleaning and shrinking rules as tables.

#include "Detail/ShotCaptions.h"
#include "Services/TransientNotice.h"
#include "Journal/Trace.h"
#include "LocalModel/LocalModelFailure.h"
#include "People/SpeakerFaces.h"
#include "People/StoreFile.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

TEST(ShotCaptionRules, RepliesAreCleanedIntoAFewWords) {
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("«Таблица бюджета отдела».\nВторая строка"), QStringLiteral("Таблица бюджета отдела")},
        {QStringLiteral("\n\n  Слайд с планом  \n"), QStringLiteral("Слайд с планом")},
        {QStringLiteral("\"'.·-— "), QString()},
        {QStringLiteral("один два три четыре пять шесть, семь восемь"), QStringLiteral("один два три четыре пять шесть")},
        {QStringLiteral("раз  два"), QStringLiteral("раз  два")},
        {QStringLiteral("a b c d e f: g"), QStringLiteral("a b c d e f")},
        {QString(), QString()},
    };
    for (const auto& [reply, caption] : cases) EXPECT_EQ(ShotCaptions::clean(reply), caption) << reply.toStdString();
}

class ShotCaptionsTest : public test::HomeTest {
protected:
    QString shot(const QString& name, QSize size = {200, 100}) const {
        const QString path = home.path() + QLatin1Char('/') + name;
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        return path;
    }
    ShotCaptions::PortSource loopback() {
        return [this]() -> QCoro::Task<ShotCaptions::Port> { co_return ShotCaptions::Port{server.port(), "k-7f3a", nullptr}; };
    }
    static test::HttpResponse answer(const QString& content) {
        const QJsonObject body{{QStringLiteral("choices"),
                                QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                    {QStringLiteral("content"), content}}}}}}};
        return test::HttpResponse::json(QJsonDocument(body).toJson());
    }
    static QString journal() {
        QFile file(Trace::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The image the request carried, decoded from its data URL.
    static QImage sentImage(const QByteArray& body) {
        const QJsonArray messages = QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")).toArray();
        const QString url = messages.at(1).toObject().value(QStringLiteral("content")).toArray().at(0).toObject()
                                .value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString();
        return QImage::fromData(QByteArray::fromBase64(url.mid(QStringLiteral("data:image/png;base64,").size()).toLatin1()));
    }

    test::LoopbackHttpServer server;
};

TEST_F(ShotCaptionsTest, CaptionsComeOneAtATimeInOrderAndSurviveARestart) {
    const QString a = shot(QStringLiteral("shot-1.png"));
    const QString b = shot(QStringLiteral("shot-2.png"));
    server.enqueue(answer(QStringLiteral("«Слайд с бюджетом».")));
    server.enqueue(answer(QStringLiteral("Код в редакторе")));
    {
        ShotCaptions captions(loopback());
        captions.ensure({a, b});
        captions.ensure({b});
        EXPECT_TRUE(captions.reading(b));
        EXPECT_EQ(captions.line(b), QStringLiteral("читаю снимок…"));
        ASSERT_TRUE(test::waitUntil([&] { return !captions.busy() && captions.caption(b); }));
        EXPECT_EQ(captions.caption(a), QStringLiteral("Слайд с бюджетом"));
        EXPECT_EQ(captions.caption(b), QStringLiteral("Код в редакторе"));
        EXPECT_EQ(server.requestCount(), 2) << "a path waiting already is not queued again";
    }
    const QList<test::HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path(), QByteArray("/v1/chat/completions"));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer k-7f3a")) << "the server's key of its start";
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("local"));
    EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.1);
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 24);
    EXPECT_EQ(body.value(QStringLiteral("chat_template_kwargs")).toObject().value(QStringLiteral("enable_thinking")),
              QJsonValue(false));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    EXPECT_TRUE(messages[0].toObject().value(QStringLiteral("content")).toArray()[0].toObject()
                    .value(QStringLiteral("text")).toString().startsWith(QStringLiteral("Ты подписываешь снимки экрана")));
    const QJsonArray user = messages[1].toObject().value(QStringLiteral("content")).toArray();
    EXPECT_EQ(user[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image_url"));
    EXPECT_FALSE(user[0].toObject().contains(QStringLiteral("text")));
    EXPECT_EQ(user[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Подпиши этот снимок."));
    QFile original(a);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString url = user[0].toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString();
    EXPECT_EQ(url, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(original.readAll().toBase64()))
        << "a small screenshot goes as stored";
    EXPECT_TRUE(journal().contains(QStringLiteral("снимок подписан: Слайд с бюджетом")));

    ShotCaptions restarted(loopback());
    EXPECT_EQ(restarted.caption(b), QStringLiteral("Код в редакторе"));
    restarted.ensure({a, b});
    EXPECT_FALSE(restarted.reading(a));
    EXPECT_EQ(server.requestCount(), 2);
}

// Fault mended: the captions were read by Qt's parser, the pictures by the bounded one, so one file
// of the same shape (names to texts) was whole to one store and damaged to the other. Both judge it
// damaged now, and both read what both accept; the pictures then keep each entry that stands
// whole.
TEST_F(ShotCaptionsTest, OneFileIsJudgedAlikeByEveryStore) {
    const auto plant = [](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(StoreFile::path(name)).absolutePath());
        QFile file(StoreFile::path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool whole;
        std::size_t kept;
    } cases[] = {
        {"both accept", R"({"/a/shot-1.png":"Слайд"})", true, 1},
        {"a lone surrogate", R"({"/a/shot-1.png":"\ud800"})", false, 0},
        {"a raw control character", "{\"/a/shot-1.png\":\"\x01\"}", false, 0},
        {"a NUL and more after the value", QByteArray("{\"/a/shot-1.png\":\"a\"}\0{", 23), false, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        plant(QString::fromLatin1(ShotCaptions::fileName), row.bytes);
        plant(SpeakerFaces::fileName, row.bytes);
        const ShotCaptions captions(loopback());
        const SpeakerFaces faces;
        EXPECT_EQ(captions.caption(QStringLiteral("/a/shot-1.png")).has_value(), row.whole);
        EXPECT_EQ(faces.files().size(), row.kept);
        const QStringList copies = QFileInfo(StoreFile::path(SpeakerFaces::fileName))
                                       .dir()
                                       .entryList({QStringLiteral("proto-faces.broken-*")}, QDir::Files);
        EXPECT_EQ(copies.isEmpty(), row.whole);
        for (const QString& copy : copies) QFile::remove(StoreFile::path(copy));
    }
}

TEST_F(ShotCaptionsTest, AFailureDropsWhatWaitsAndAnErrorBodyIsAFailure) {
    QStringList shots;
    for (int i = 1; i <= 5; ++i) shots.append(shot(QStringLiteral("shot-%1.png").arg(i)));
    server.enqueue(answer(QStringLiteral("Первый")));
    server.enqueue(answer(QStringLiteral("«».")));
    server.enqueue(test::HttpResponse::json(R"({"error": {"message": "model not loaded"}})", 503));
    ShotCaptions captions(loopback());
    captions.ensure(shots);
    ASSERT_TRUE(test::waitUntil([&] { return !captions.busy() && server.requestCount() == 3; }));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(captions.caption(shots[0]), QStringLiteral("Первый"));
    EXPECT_FALSE(captions.caption(shots[1])) << "an empty caption";
    EXPECT_FALSE(captions.reading(shots[3]));
    EXPECT_EQ(captions.line(shots[3]), QStringLiteral("снимок"));
    EXPECT_TRUE(journal().contains(QStringLiteral("подпись снимка: ")));

    // Only those dropped are asked again; the failed and the empty stay failed for the run.
    server.enqueue(answer(QStringLiteral("Четвёртый")));
    server.enqueue(answer(QStringLiteral("Пятый")));
    captions.ensure(shots);
    ASSERT_TRUE(test::waitUntil([&] { return captions.caption(shots[4]).has_value(); }));
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(captions.caption(shots[3]), QStringLiteral("Четвёртый"));
}

// Fault mended: where to get the engine was said only in the journal. The window tells it once a
// run.
TEST_F(ShotCaptionsTest, WithoutAnEngineTheFirstFailsTheQueueEmptiesAndTheWindowIsToldOnce) {
    QStringList notices;
    TransientNotice::setSink([&](const QString& text) { notices.append(text); });
    struct Unhook {
        ~Unhook() { TransientNotice::setSink({}); }
    } unhook;
    ShotCaptions captions([]() -> QCoro::Task<ShotCaptions::Port> {
        throw LocalModelFailure::noEngine();
        co_return ShotCaptions::Port{};
    });
    const QString a = shot(QStringLiteral("a.png"));
    const QString b = shot(QStringLiteral("b.png"));
    captions.ensure({a, b});
    ASSERT_TRUE(test::waitUntil([&] { return !captions.busy() && !captions.reading(b); }));
    EXPECT_TRUE(journal().contains(QStringLiteral("подпись снимка: Движка нет: поставь llama-server из llama.cpp, чтобы он был в PATH")));
    EXPECT_EQ(captions.line(a), QStringLiteral("снимок"));
    EXPECT_EQ(server.requestCount(), 0);
    captions.ensure({b});
    ASSERT_TRUE(test::waitUntil([&] { return !captions.busy() && !captions.reading(b); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Снимки без подписей: поставь llama-server из llama.cpp, чтобы он был в PATH")});
}

TEST_F(ShotCaptionsTest, LargeScreenshotsAreShrunkByTheirPixelSize) {
    struct Case {
        QSize size;
        QSize sent;
    };
    for (const Case& c : {Case{{2560, 1600}, {1280, 800}}, Case{{1000, 3000}, {427, 1280}}, Case{{1280, 720}, {1280, 720}}}) {
        const QString path = shot(QStringLiteral("big.png"), c.size);
        const std::optional<QByteArray> bytes = ShotCaptions::shrink(path);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(QImage::fromData(*bytes).size(), c.sent) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(sentImage(ShotCaptions::body(*bytes)).size(), c.sent);
    }
    EXPECT_FALSE(ShotCaptions::shrink(home.path() + QStringLiteral("/none.png")));
}

} // namespace
