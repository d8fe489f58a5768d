/*
 * Runs the summary views' QML tests against a temporary home directory. main passes a Setup to
 * runQuickTests; its slots carry the names Qt Quick Test calls, first once the application exists
 * and then with a QML engine. The engine slot exposes one SummaryProbe to QML, through which tests
 * read the shared CalendarStore, fix the DatePicker clock and put both back with reset.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Summary/DatePicker.h"
#include "SorvelProto/Summary/SummaryEdits.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)

namespace sorvel::test {

// What the summary views' QML tests look at and set: the task calendar's tasks and today.
class SummaryProbe : public QObject {
    Q_OBJECT

public:
    // {id, title, date} of every task, in order.
    Q_INVOKABLE QVariantList tasks() const {
        QVariantList out;
        for (const proto::ProtoTask& task : proto::CalendarStore::shared().tasks())
            out.append(QVariantMap{{QStringLiteral("id"), task.id},
                                   {QStringLiteral("title"), task.title},
                                   {QStringLiteral("date"), task.day}});
        return out;
    }
    Q_INVOKABLE void setToday(int year, int month, int day) {
        // month counts from 1, as in QDate, not from 0 as in a JavaScript Date: setToday(2030, 3,
        // 5) is 5 March at noon. The clock then stands still.
        const QDateTime now(QDate(year, month, day), QTime(12, 0));
        proto::DatePicker::clock() = [now] { return now; };
    }
    Q_INVOKABLE void reset() {
        proto::DatePicker::clock() = [] { return QDateTime::currentDateTime(); };
        proto::SummaryEdits::shared().cancel();
        for (const proto::ProtoTask& task : proto::CalendarStore::shared().tasks())
            proto::CalendarStore::shared().remove(task.id);
    }
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // A context property does not take ownership, so the probe stays a member of Setup, which
        // lives in main until the run ends.
        engine->rootContext()->setContextProperty("SummaryProbe", &m_probe);
    }

private:
    QTemporaryDir m_home;
    sorvel::test::SummaryProbe m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "SummaryQuickTestMain.moc"
