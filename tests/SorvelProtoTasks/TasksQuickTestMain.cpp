/*
 * Runs the QML tests of the task views over the process's shared task stores, in a temporary home
 * with a fixed day in Moscow time. main hands a Setup to the runner; its slots prepare the
 * environment and then put the probe into the engine's context as TasksProbe. The QML cases call
 * the probe to set the day, fill the stores and read results back. The stores outlive a single
 * case, so calendar tasks stay until reset removes them.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <ctime>

// Refers to the statically linked QML plugins so that the linker keeps them; their imports would
// otherwise fail when the tests load. The macro has to stand outside a namespace.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)

namespace sorvel::test {

// What the task views' QML tests set up and read: today, the task calendar's tasks, a summary's
// action items taken into the meeting tasks, and people for the owner menu.
class TasksProbe : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void setToday(int year, int month, int day) {
        const QDateTime now(QDate(year, month, day), QTime(12, 0));
        // The clock keeps its own copy of noon on that day, so time stands still until the next
        // call.
        proto::Cal::clock() = [now] { return now; };
    }
    // Every calendar task removed; today back to Wednesday 11 March 2026.
    Q_INVOKABLE void reset() {
        setToday(2026, 3, 11);
        // A list of its own, as remove changes the store while the loop runs.
        const QList<proto::ProtoTask> tasks = proto::CalendarStore::shared().tasks();
        for (const proto::ProtoTask& task : tasks) proto::CalendarStore::shared().remove(task.id);
    }
    Q_INVOKABLE int addTask(const QString& title, int year, int month, int day, bool mine, bool done) {
        static const proto::Voice anna{100, QStringLiteral("Анна"), QColor("#F4EFE6")};
        const int id = proto::CalendarStore::shared().addTask(title, QDate(year, month, day).startOfDay(),
                                                              mine ? proto::Voice::me() : anna, QString());
        if (done) proto::CalendarStore::shared().setDone(id, true);
        return id;
    }
    // Each action {text, assignee (or null), due: [year, month, day] or absent}.
    Q_INVOKABLE void absorb(int item, const QString& meeting, const QVariantList& actions) {
        QList<proto::MeetingTasks::Action> taken;
        // Keyed by the action's text, so two actions with the same text share the last date given.
        std::map<QString, QDateTime> due;
        for (const QVariant& one : actions) {
            const QVariantMap action = one.toMap();
            const QString text = action.value(QStringLiteral("text")).toString();
            const QVariant assignee = action.value(QStringLiteral("assignee"));
            taken.append({text, assignee.isNull() || !assignee.isValid() ? std::nullopt
                                                                          : std::optional<QString>(assignee.toString())});
            const QVariantList day = action.value(QStringLiteral("due")).toList();
            // A missing or incomplete date makes no entry; [2026, 3, 12] becomes local midnight of
            // 12 March.
            if (day.size() == 3)
                due[text] = QDate(day[0].toInt(), day[1].toInt(), day[2].toInt()).startOfDay();
        }
        proto::MeetingTasks::shared().absorb(item, meeting, taken, due, {proto::Voice::me()});
    }
    Q_INVOKABLE int addedCount(int item) const { return int(proto::MeetingTasks::shared().added(item).size()); }
    Q_INVOKABLE QString kind(int item, const QString& text) const {
        const auto entry = proto::MeetingTasks::shared().entry(item, text);
        return entry ? proto::MeetingTasks::kindName(entry->kind) : QString();
    }
    // People named "Человек 1" to "Человек <count>".
    Q_INVOKABLE void addPeople(int count) {
        for (int i = 1; i <= count; ++i) proto::People::shared().add(QStringLiteral("Человек ") + QString::number(i));
    }
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // The time zone is set first, since the dates made here and in the tests are local.
    // Registering fonts needs the application object, which exists by now.
    void applicationAvailable() {
        qputenv("TZ", "Europe/Moscow");
        ::tzset();
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe.setToday(2026, 3, 11);
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The context takes no ownership: the probe belongs to Setup, which main keeps until the
        // run ends.
        engine->rootContext()->setContextProperty("TasksProbe", &m_probe);
    }

private:
    QTemporaryDir m_home;
    sorvel::test::TasksProbe m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "TasksQuickTestMain.moc"
