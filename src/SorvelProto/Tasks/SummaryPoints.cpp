#include "SorvelProto/Tasks/SummaryPoints.h"

#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Summary/SummaryData.h"
#include "SorvelProto/Tasks/CalendarStore.h"

namespace sorvel::proto {

QVariantList SummaryPoints::decisions() const {
    QVariantList out;
    for (const SummaryPoint& point : SummaryData::decisions())
        out.append(QVariantMap{{QStringLiteral("id"), point.id},
                               {QStringLiteral("text"), point.text},
                               {QStringLiteral("time"), point.time},
                               {QStringLiteral("detectedDate"), point.detectedDate ? QVariant(*point.detectedDate) : QVariant()},
                               {QStringLiteral("detectedPhrase"), point.detectedPhrase.value_or(QString())},
                               {QStringLiteral("ownerName"), point.owner.name}});
    return out;
}

int SummaryPoints::place(qint64 point, std::optional<int> task, const QDateTime& date) {
    CalendarStore& store = CalendarStore::shared();
    if (task) {
        store.move(*task, date);
        return *task;
    }
    for (const SummaryPoint& known : SummaryData::decisions())
        if (known.id == point) return store.addTask(known.text, date, known.owner, SummaryData::pointSource);
    return -1;
}

void SummaryPoints::unplace(int task) const {
    CalendarStore::shared().remove(task);
}

QString SummaryPoints::placedText(const QDateTime& date) const {
    return QStringLiteral("В ЗАДАЧАХ НА ") + DateName::format(date, QStringLiteral("d MMMM")).toUpper();
}

QString SummaryPoints::addText(const QDateTime& date) const {
    return QStringLiteral("В ЗАДАЧИ НА ") + DateName::format(date, QStringLiteral("d MMMM")).toUpper();
}

} // namespace sorvel::proto
