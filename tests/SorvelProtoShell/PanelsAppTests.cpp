// Panels of the real application that must follow what changes under them while they stay open:
// the task calendar's day, the record's people, the record's tabs, the speakers' hints and the
// chat's header.

#include "SignedInAppFixture.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class PanelsAppTest : public SignedInAppTest {
protected:
    QJsonValue property(const QString& name, const QString& property) { return driver->property(name, property); }
    // The task calendar's tasks as its file keeps them.
    static QJsonArray storedTasks() {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-tasks.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("tasks")).toArray();
    }
};

TEST_F(PanelsAppTest, TheDayPanelShowsATaskAddedAndItsTickAtOnce) {
    ASSERT_TRUE(press(QStringLiteral("nav.tasks")));
    ASSERT_TRUE(press(QStringLiteral("dot:15")));
    ASSERT_TRUE(press(QStringLiteral("addDay")));
    ASSERT_TRUE(press(QStringLiteral("kind:Задача")));
    ASSERT_TRUE(press(QStringLiteral("formTitle")));
    driver->type(QStringLiteral("Позвонить подрядчику"));
    ASSERT_TRUE(press(QStringLiteral("formAdd")));

    ASSERT_TRUE(waitUntil([&] { return property(QStringLiteral("dayPanel"), QStringLiteral("hasTasks")).toBool(); }, 15s))
        << "the day panel lists the new task";
    const QJsonArray tasks = storedTasks();
    ASSERT_EQ(tasks.size(), 1);
    const QString row = QStringLiteral("task:") + QString::number(tasks.first().toObject().value(QStringLiteral("id")).toInt());
    ASSERT_TRUE(shows(row));
    EXPECT_FALSE(property(row, QStringLiteral("done")).toBool());
    ASSERT_TRUE(press(row));
    EXPECT_TRUE(waitUntil([&] { return property(row, QStringLiteral("done")).toBool(); }, 15s)) << "the tick shows at once";
}

} // namespace
} // namespace sorvel::test
