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

// Fault mended: the notices panel stayed open through Escape and through the «Запись» menu (and
// the live captions chosen there): only a click on the work area closed it. The panel takes the
// keys while it is open, so Escape closes it wherever they were, and a press on the menu bar is a
// press outside it like one on the work area: it closes the panel and reaches nothing else.
TEST_F(PanelsAppTest, TheNoticesPanelClosesOnEscapeAndOnTheMenuBar) {
    const QString panel = QStringLiteral("noticePanel");
    const auto open = [&] {
        if (!press(QStringLiteral("nav.notices"))) return false;
        return shows(panel) && property(QStringLiteral("NoticeCenter"), QStringLiteral("open")).toBool();
    };
    const auto closed = [&] {
        return waitUntil(
                   [&] { return !property(QStringLiteral("NoticeCenter"), QStringLiteral("open")).toBool(); },
                   5s) &&
               hidden(panel);
    };
    ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
    // Escape, with the keys where a click on a record or on the list's search field left them.
    for (const QString& keys : {QStringLiteral("lane.row.0"), QStringLiteral("lane.search")}) {
        SCOPED_TRACE(keys.toStdString());
        ASSERT_TRUE(press(keys));
        ASSERT_TRUE(open());
        driver->key(QStringLiteral("Escape"));
        EXPECT_TRUE(closed()) << "Escape";
        EXPECT_TRUE(property(QStringLiteral("protoRoot"), QStringLiteral("activeFocus")).toBool())
            << "the keys are back with the window's content";
    }

    ASSERT_TRUE(open());
    driver->click(QStringLiteral("menuBar.record"));
    EXPECT_TRUE(closed()) << "the «Запись» menu";
    EXPECT_FALSE(driver->isShown(QStringLiteral("menu.captions.row")))
        << "the closing press reached the menu";
    // With the panel gone, the menu opens at the next press, the live captions among its items.
    ASSERT_TRUE(press(QStringLiteral("menuBar.record")));
    EXPECT_TRUE(shows(QStringLiteral("menu.captions.row")));
    driver->key(QStringLiteral("Escape"));
    EXPECT_TRUE(hidden(QStringLiteral("menu.captions.row")));
}

} // namespace
} // namespace sorvel::test
