#include "Agent/Agent.h"
#include "Design/Cal.h"
#include "Journal/Trace.h"
#include "People/SpeakerRoster.h"
#include "Recording/RecordingState.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/UserDefaults.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingRhythm.h"

#include <QSettings>

namespace sorvel::proto {
namespace {

// "Проверить: X (Имя)" → "X".
QString followUpText(QString title) {
    static const QString check = QStringLiteral("Проверить: ");
    if (title.startsWith(check)) title = title.mid(check.size());
    if (title.contains(QLatin1Char('(')) && title.endsWith(QLatin1Char(')'))) title = title.left(title.lastIndexOf(QLatin1Char('(')));
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && (title[begin] == QLatin1Char(' ') || title[begin] == QLatin1Char('\t'))) ++begin;
    while (end > begin && (title[end - 1] == QLatin1Char(' ') || title[end - 1] == QLatin1Char('\t'))) --end;
    return title.mid(begin, end - begin);
}

QStringList titles(const QList<ProtoTask>& tasks, qsizetype count) {
    QStringList list;
    for (const ProtoTask& task : tasks.mid(0, count)) list.append(task.title);
    return list;
}

} // namespace

QString Agent::dayKey(const QDateTime& date) {
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void Agent::dayStarted() {
    const QDateTime now = Cal::clock()();
    const QString key = dayKey(now);
    const auto settings = UserDefaults::standard();
    if (settings->value(briefDayKey).toString() == key) return;
    const QList<MeetingRhythm::Series> expected =
        MeetingRhythm::expected(now, MeetingRhythm::series(MeetingRhythm::occurrences()));
    const QDateTime today = Cal::startOfDay(now);
    QList<ProtoTask> overdue, dueToday, others;
    for (const ProtoTask& task : CalendarStore::shared().tasks()) {
        if (task.done) continue;
        const QDateTime day = Cal::startOfDay(task.day);
        if (task.owner.id == Voice::meID) {
            if (day < today) overdue.append(task);
            else if (day == today) dueToday.append(task);
        } else if (day <= today) {
            others.append(task);
        }
    }
    settings->setValue(briefDayKey, key);
    UserDefaults::sync(*settings);
    if (expected.isEmpty() && overdue.isEmpty() && dueToday.isEmpty() && others.isEmpty()) return;

    QList<Line> lines;
    for (const MeetingRhythm::Series& series : expected)
        lines.append({QUuid::createUuid(), MeetingRhythm::line(series).replace(QStringLiteral(" около "), QStringLiteral(" в ")), false});
    if (!dueToday.isEmpty()) {
        QString line = QStringLiteral("Сегодня: ") + titles(dueToday, 2).join(QStringLiteral("; "));
        if (dueToday.size() >= 3) line += QStringLiteral(" и ещё ") + QString::number(dueToday.size() - 2);
        lines.append({QUuid::createUuid(), line, false});
    }
    if (!overdue.isEmpty())
        lines.append({QUuid::createUuid(),
                      QStringLiteral("Просрочено ") + QString::number(overdue.size()) + QStringLiteral(": ") +
                          titles(overdue, 2).join(QStringLiteral("; ")),
                      true});
    for (const ProtoTask& task : others.mid(0, 2))
        lines.append({QUuid::createUuid(),
                      QStringLiteral("Спросить ") + task.owner.name + QStringLiteral(": ") + followUpText(task.title), false});
    Card card;
    card.kind = Card::Kind::brief;
    card.title = QStringLiteral("Сегодня");
    card.subtitle = SpeakerRoster::day(now);
    card.lines = std::move(lines);
    card.actions = {{QUuid::createUuid(), QStringLiteral("Задачи"), [] { callHook(RootStateHooks::shared().show, Route::tasks); }}};
    card.at = now;
    post(std::move(card));
    Trace::write(Trace::Kind::state, QStringLiteral("агент: утренний бриф - встреч по ритму %1, задач сегодня %2, просрочено %3")
                                         .arg(expected.size())
                                         .arg(dueToday.size())
                                         .arg(overdue.size()));
}

void Agent::noteRecording(bool started) {
    Card card;
    card.kind = Card::Kind::status;
    card.title = started ? QStringLiteral("Запись пошла") : QStringLiteral("Запись остановлена");
    card.subtitle = started ? QStringLiteral("Важное и снимки лягут сюда же")
                            : QStringLiteral("Разбор придёт сюда, когда будет готов");
    append(std::move(card));
}

void Agent::recordingStarted() {
    noteRecording(true);
    auto asking = askLater(++m_askTimer);
}

void Agent::recordingStopped() {
    if (RecordingState::shared().isRecording()) noteRecording(false);
    ++m_askTimer;
    ++m_callWatch;
    m_shownPeople.clear();
    m_unknownPeers.clear();
    AgentConversationHistory history = m_history;
    history.discardLive();
    setHistory(std::move(history));
    removeAskCards();
    setChosen({});
}

} // namespace sorvel::proto
