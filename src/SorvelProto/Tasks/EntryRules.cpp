#include "SorvelProto/Tasks/EntryRules.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Tasks/CalendarStore.h"

#include <algorithm>

namespace sorvel::proto::EntryRules {

namespace {

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

bool sameDay(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

} // namespace

QString clock(int hour, int minute) {
    return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
}

int step(int hour, int minute, int d) {
    return std::clamp(hour * 60 + minute + d, 0, lastStart);
}

QString durationTitle(int minutes) {
    if (minutes <= 59) return QString::number(minutes) + QStringLiteral(" мин");
    if (minutes == 90) return QStringLiteral("1,5 ч");
    return QString::number(minutes / 60) + QStringLiteral(" ч");
}

QString durationText(int minutes) {
    if (minutes <= 59) return QString::number(minutes) + QStringLiteral(":00");
    return QString::number(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60);
}

const QList<int>& startPresets() {
    static const QList<int> hours{9, 10, 11, 14, 16};
    return hours;
}

const QList<int>& lengthPresets() {
    static const QList<int> lengths{15, 30, 45, 60, 90};
    return lengths;
}

const QStringList& deadlineChoices() {
    static const QStringList choices{DateName::today, DateName::tomorrow, QStringLiteral("Через неделю"),
                                     QStringLiteral("Выбрать…")};
    return choices;
}

QString deadlineTitle(const QDateTime& day, const QDateTime& today) {
    if (sameDay(day, today)) return deadlineChoices()[0];
    if (sameDay(day, Cal::addDays(today, 1))) return deadlineChoices()[1];
    if (sameDay(day, Cal::addDays(today, 7))) return deadlineChoices()[2];
    return QString();
}

std::optional<QDateTime> deadlineDay(const QString& choice, const QDateTime& today) {
    const QDateTime start = Cal::startOfDay(today);
    if (choice == deadlineChoices()[0]) return start;
    if (choice == deadlineChoices()[1]) return Cal::startOfDay(Cal::addDays(start, 1));
    if (choice == deadlineChoices()[2]) return Cal::startOfDay(Cal::addDays(start, 7));
    return std::nullopt;
}

QString placeholder(EntryKind kind) {
    switch (kind) {
    case EntryKind::meeting: return QStringLiteral("Планёрка команды");
    case EntryKind::task: return QStringLiteral("Что нужно сделать");
    case EntryKind::note: return QStringLiteral("О чём заметка");
    }
    return QString();
}

bool canSave(const QString& title) {
    // Spaces of every kind and tabs are blank; line breaks are not.
    for (const QChar c : title)
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space) return true;
    return false;
}

QString previewDetail(EntryKind kind, const QDateTime& day, const QString& clock, int minutes, int guests,
                      const QString& ownerName) {
    const QString date = DateName::format(day, QStringLiteral("d MMMM")).toUpper();
    const QString dot = QStringLiteral(" · ");
    switch (kind) {
    case EntryKind::meeting:
        return date + dot + clock + dot + QString::number(minutes) + QStringLiteral(" МИН") + dot +
               QString::number(guests) + QStringLiteral(" УЧАСТНИКА");
    case EntryKind::task: return QStringLiteral("ЗАДАЧА") + dot + date + dot + ownerName.toUpper();
    case EntryKind::note: return QStringLiteral("ЗАМЕТКА") + dot + date;
    }
    return QString();
}

const QList<Voice>& people() {
    static const QList<Voice> list{Voice::me(), Voice::sampleThree()};
    return list;
}

bool save(CalendarStore& store, EntryKind kind, const QString& title, const QDateTime& day, int hour, int minute,
          int minutes, const Voice& owner) {
    if (!canSave(title)) return false;
    switch (kind) {
    case EntryKind::meeting: store.addMeeting(title, day, clock(hour, minute), durationText(minutes)); break;
    case EntryKind::task: store.addTask(title, day, owner, manualSource); break;
    case EntryKind::note: store.addNote(title, day); break;
    }
    return true;
}

} // namespace sorvel::proto::EntryRules
