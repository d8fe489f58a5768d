// The real executable on a private X server with a fresh profile whose task file holds today's
// and overdue tasks: the morning brief reaches the notice panel and the compact widget's count.
#include "../SorvelProtoShell/WholeAppFixture.h"
#include "Library/Voice.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Tasks/CalendarStore.h"

#include <QJsonArray>
#include <QJsonObject>

namespace sorvel::test {
namespace {

TEST_F(WholeAppTest, TheMorningBriefIsANoticeAndTheWidgetCountsIt) {
    {
        proto::CalendarStore seeded(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') +
                                    proto::CalendarStore::fileName);
        const QDateTime today = QDate::currentDate().startOfDay();
        seeded.addTask(QStringLiteral("Позвонить в банк"), today, proto::Voice::me(), QStringLiteral("Планёрка"));
        seeded.addTask(QStringLiteral("Сдать отчёт"), today.addDays(-2), proto::Voice::me(), QStringLiteral("Планёрка"));
    }
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    QJsonObject brief;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue& row : driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
                if (row.toObject()[QStringLiteral("title")].toString() == QStringLiteral("Сегодня")) brief = row.toObject();
            return !brief.isEmpty();
        },
        std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(brief[QStringLiteral("kind")].toString(), "reminder");
    EXPECT_EQ(driver.property(QStringLiteral("WidgetController"), QStringLiteral("agentUnread")).toInt(), 1);
    EXPECT_TRUE(journal().filter(QStringLiteral("агент: утренний бриф - встреч по ритму 0, задач сегодня 1, просрочено 1")).size() == 1)
        << journal().join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
