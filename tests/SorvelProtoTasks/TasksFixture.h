#pragma once

#include "../SorvelProto/JournalFiles.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Voice.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "SorvelProto/Tasks/TaskChecks.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/OwnProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <ctime>

namespace sorvel::test {

using Entry = proto::MeetingTasks::Entry;
using Kind = proto::MeetingTasks::Kind;
using Source = proto::MeetingTasks::DueSource;

// A colleague among the record's voices.
inline const proto::Voice anna{100, QStringLiteral("Анна"), QColor("#F4EFE6")};

// A home of its own, the Moscow time zone and a clock the test sets: "today" of the task stores
// and views is the clock's day. The shared stores read this home's files anew, as an earlier
// case in the same process left them holding its own.
class TasksTest : public HomeTest {
protected:
    TasksTest() {
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        setNow(QDate(2026, 3, 11), QTime(12, 0));
        proto::Cal::clock() = [this] { return now; };
        if (!aloneInItsProcess()) {
            proto::TaskChecks::shared().reopen();
            proto::CalendarStore::shared().reopen();
            proto::MeetingTasks::shared().reopen();
        }
    }
    ~TasksTest() override {
        proto::Cal::clock() = [] { return QDateTime::currentDateTime(); };
        zone.restore();
        ::tzset();
    }

    void setNow(QDate day, QTime time = QTime(12, 0)) { now = QDateTime(day, time); }
    // Local midnight of that day.
    static QDateTime day(int year, int month, int dayOfMonth) { return QDate(year, month, dayOfMonth).startOfDay(); }
    [[nodiscard]] QString dataFile(const QString& name) const {
        return storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + name;
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QStringList journal() { return withoutTimes(readLines(proto::Trace::filePath())); }

    ScopedEnvironment zone;
    QDateTime now;
};

} // namespace sorvel::test
