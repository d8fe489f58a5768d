// The AI memory in the real application, installed apart on a private X server and signed in on
// the development server: a record's chip through the first-use gate, the queue and the facts,
// and the lane row's badge.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QSize>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class MemoryWindowTest : public InstalledAppOnDevServer {};

TEST_F(MemoryWindowTest, ARecordGoesThroughTheGateAndTheQueueToItsFactsOnTheLane) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.recordings"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0")); }, 15s));
    driver.click(QStringLiteral("lane.row.0"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.memoryChip")); }, 15s));
    EXPECT_EQ(text(driver, QStringLiteral("memoryChip.label")), QStringLiteral("В ПАМЯТЬ AI"));
    EXPECT_FALSE(driver.isShown(QStringLiteral("lane.row.0.memory")));

    // The first addition explains itself; Escape is "Не сейчас", and the next click asks again.
    driver.click(QStringLiteral("detail.memoryChip"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("memoryGate.add")); }, 10s));
    driver.key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("memoryGate.add")); }, 10s));
    EXPECT_EQ(text(driver, QStringLiteral("memoryChip.label")), QStringLiteral("В ПАМЯТЬ AI"));
    driver.click(QStringLiteral("detail.memoryChip"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("memoryGate.add")); }, 10s));
    // A click beside the card is no answer.
    EXPECT_TRUE(text(driver, QStringLiteral("memoryGate.adding")).startsWith(QStringLiteral("Сейчас добавится: ")));
    // Fault mended: the black card had no edge, so over the black page half of it was not there.
    // Its outline now shows on both sides of the window's middle.
    {
        const QString shot = home.path() + QStringLiteral("/gate.png");
        driver.grab(shot);
        const QImage drawn(shot);
        const QJsonObject card = driver.find(QStringLiteral("memoryGate.card"));
        const QRect edge(int(card.value("x").toDouble()), int(card.value("y").toDouble()),
                         int(card.value("width").toDouble()), int(card.value("height").toDouble()));
        ASSERT_FALSE(drawn.isNull());
        ASSERT_GT(edge.width(), 0);
        for (const int x : {edge.left(), edge.right()}) {
            int outline = 0;
            for (int y = edge.top() + 20; y < edge.bottom() - 20; ++y)
                if (qGray(drawn.pixel(x, y)) > 16) ++outline;
            EXPECT_GT(outline, (edge.height() - 40) / 2) << "the card's edge at x " << x;
        }
    }
    driver.click(QStringLiteral("lane.row.0"));
    EXPECT_TRUE(driver.isShown(QStringLiteral("memoryGate.add"))) << "an outside click does not close it";
    EXPECT_TRUE(driver.property(QStringLiteral("MemoryGateWindow"), QStringLiteral("open")).toBool());
    driver.click(QStringLiteral("memoryGate.add"));
    ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("memoryGate.add")); }, 10s));

    // Queued on the server, then its facts: the chip and the lane row say so.
    ASSERT_TRUE(waitUntil([&] { return text(driver, QStringLiteral("memoryChip.label")).startsWith("В ОЧЕРЕДИ"); }, 20s))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return text(driver, QStringLiteral("memoryChip.label")) == "В ПАМЯТИ AI"; }, 60s))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0.memory")); }, 10s));
    const QString badge = text(driver, QStringLiteral("lane.row.0.memory.text"));
    EXPECT_TRUE(badge.endsWith(QStringLiteral(" фактов")) || badge.endsWith(QStringLiteral(" факта")) ||
                badge.endsWith(QStringLiteral(" факт")))
        << badge.toStdString();
    EXPECT_NE(badge, QStringLiteral("0 фактов"));
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · память: показано объяснение перед первым добавлением")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                            [](const QString& line) { return line.contains(QStringLiteral("память: разобрано record:")); }));
    EXPECT_TRUE(server.console().contains(QStringLiteral("POST /v4/api/memory/remember 200")));

    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    driver.grab(shots + QStringLiteral("/memory-chip-in-memory.png"));

    // Settings → «Данные»: the source is listed with its facts, and «Убрать» forgets it on the server.
    driver.click(QStringLiteral("nav.settings"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("settingsSection.data")); }, 10s));
    driver.click(QStringLiteral("settingsSection.data"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("memory.source.0")); }, 20s))
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.isShown(QStringLiteral("memory.source.1")));
    EXPECT_TRUE(driver.property(QStringLiteral("memory.source.0"), QStringLiteral("detail")).toString().contains(QStringLiteral(" факт")));
    EXPECT_TRUE(driver.isShown(QStringLiteral("memory.noLinks")));
    driver.click(QStringLiteral("memory.source.0.forget"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("memory.empty")); }, 20s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(server.console().contains(QStringLiteral("DELETE /v4/api/memory/")));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace sorvel::test
