// A record's tasks in the real application: a library made before its start, a summary built
// through the record's tab against the summariser double on the identity server, and the
// sidebar's count of tasks.

#include "../SorvelProtoDetail/DetailFixture.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "OwnStores.h"
#include "SignedInAppFixture.h"
#include "SorvelProto/People/People.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class TasksAppTest : public SignedInAppTest {
protected:
    TasksAppTest() {
        using namespace proto;
        ownStores();
        Library& library = Library::shared();
        library.hideIntroduction();
        const Voice colleague{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        record = finishedRecording(
            library, QStringLiteral("S-tasks"), QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 20,
            {},
            {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
              QStringLiteral("Начинаем планёрку по релизу, сегодня у нас три вопроса на повестке."), "00:00"},
             {freshID(), colleague, colleague.name, std::nullopt,
              QStringLiteral("Сборка почти готова, осталось прогнать тесты установщика до четверга."),
              "00:05"},
             {freshID(), Voice::me(), Voice::me().name, std::nullopt,
              QStringLiteral("Тогда выпускаем в пятницу, а заметки к выпуску я разошлю всем."), "00:12"}});
        library.setSpeaker(People::shared().add(QStringLiteral("Анна")).id, colleague.id, record);
        library.flush();
        summariser.enqueue(doubles::HttpResponse::json(doubles::SummarizeServerDouble::answerBody(Json{
            {"summary", "Команда договорилась выпустить сборку в пятницу."},
            {"title", "Планёрка релиза"},
            {"key_points", Json::array({"Сборка почти готова"})},
            {"decisions", Json::array({"Выпускаем в пятницу"})},
            {"action_items", Json::array({{{"text", "Разослать заметки к выпуску"}, {"assignee", "я"}}})}})));
        identity.mount(
            [this](const auto& request, const QByteArray& path) { return summariser.answer(request, path); });
    }

    // The count the sidebar shows beside «Задачи».
    int sidebarTasks() {
        return driver->invoke(QStringLiteral("AppState"), QStringLiteral("openTaskCount")).toInt();
    }

    doubles::SummarizeServerDouble summariser;
    int record = 0;
};

// Fault mended: giving the user's task of a summary to «Анна» took it out of the task calendar,
// as giving a task away does, and with it out of the sidebar's «Задачи» count, with no word while
// the row stayed in the summary: the task seemed to vanish. The count still counts the tasks of
// the calendar; the change says where the task went.
TEST_F(TasksAppTest, GivingTheUsersTaskToAnotherSaysItLeftTheUsersTasks) {
    ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
    ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
    ASSERT_TRUE(press(QStringLiteral("detail.tab.summary")));
    ASSERT_TRUE(press(QStringLiteral("summary.build")));
    const QString row = QStringLiteral("summary.task.0");
    ASSERT_TRUE(shows(row + QStringLiteral(".ownerName"))) << journal().join('\n').toStdString();
    ASSERT_EQ(text(row + QStringLiteral(".ownerName")), QStringLiteral("Ты"));
    ASSERT_TRUE(waitUntil([&] {
        return text(row + QStringLiteral(".chipText")).startsWith(QStringLiteral("В КАЛЕНДАРЕ"));
    })) << text(row + QStringLiteral(".chipText")).toStdString();
    EXPECT_EQ(sidebarTasks(), 1);

    ASSERT_TRUE(press(row + QStringLiteral(".owner")));
    // «Ты», the summary's own «я», then the record's «Анна».
    ASSERT_TRUE(press(row + QStringLiteral(".owner.2")));
    EXPECT_TRUE(
        waitUntil([&] { return text(row + QStringLiteral(".ownerName")) == QStringLiteral("Анна"); }));
    EXPECT_TRUE(waitUntil([&] { return sidebarTasks() == 0; })) << "the calendar counts the user's own tasks";
    EXPECT_TRUE(shows(row)) << "the task stays in the summary";
    const QString said = QStringLiteral("Задачу делает Анна · из твоих задач она ушла");
    EXPECT_TRUE(
        waitUntil([&] { return text(QStringLiteral("AppState"), QStringLiteral("undoNotice")) == said; }, 5s))
        << text(QStringLiteral("AppState"), QStringLiteral("undoNotice")).toStdString();
    EXPECT_TRUE(shows(QStringLiteral("undoNotice")));

    // Back to the user, it is the user's task again, and nothing needs saying.
    ASSERT_TRUE(hidden(QStringLiteral("undoNotice")));
    ASSERT_TRUE(press(row + QStringLiteral(".owner")));
    ASSERT_TRUE(press(row + QStringLiteral(".owner.0")));
    EXPECT_TRUE(waitUntil([&] { return sidebarTasks() == 1; }));
    EXPECT_EQ(text(QStringLiteral("AppState"), QStringLiteral("undoNotice")), QString());
}

} // namespace
} // namespace sorvel::test
