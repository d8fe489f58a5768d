/*
 * Carries out the agent's tools that act for the user or look at what is happening now: the
 * current call, live captions, opening a record, cards, message drafts and tasks. Each tool
 * returns a Russian sentence telling the outcome, and refusals and unusable arguments are reported
 * the same way. Cards are handed to AgentRuntime rather than posted to the feed here, and the
 * current time comes from AgentServices, so replacing that clock moves cards, tasks and the call
 * check together.
 */
#include "Agent/Agent.h"
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentRuntime.h"
#include "Agent/AgentServices.h"
#include "Agent/AgentTools.h"
#include "Captions/LiveCaptions.h"
#include "Tasks/TaskOwner.h"
#include "Journal/Trace.h"
#include "Library/Clipboard.h"
#include "Library/Graphemes.h"
#include "Library/Library.h"
#include "People/People.h"
#include "People/SpeakerRoster.h"
#include "Playback/Playback.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Blanks.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingTasks.h"

#include <QSet>

namespace sorvel::proto::AgentTools {
namespace {

using Json = nlohmann::json;

const QString assistantSource = QStringLiteral("Помощник");

// All or nothing: a missing key, a value that is no array or a single element that is no string
// gives nullopt, while an empty array gives an empty list. For example, ["a", 1] yields nullopt,
// not a list with "a".
std::optional<QStringList> texts(const Json& arguments, const char* key) {
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_array()) return std::nullopt;
    QStringList list;
    for (const Json& value : *it) {
        if (!value.is_string()) return std::nullopt;
        list.append(QString::fromStdString(value.get<std::string>()));
    }
    return list;
}

// Whole numbers only; an array holding anything else counts as missing.
QSet<qint64> integers(const Json& arguments, const char* key) {
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_array()) return {};
    QSet<qint64> set;
    for (std::size_t i = 0; i < it->size(); ++i) {
        // integer() reads a value by its key, so each element is wrapped in a small object to pass
        // the same whole-number check as a plain argument.
        const Json holder{{"v", (*it)[i]}};
        const auto value = integer(holder, "v");
        if (!value) return {};
        set.insert(*value);
    }
    return set;
}

// "yyyy-MM-dd" and nothing else.
std::optional<QDate> strictDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    // The pattern checks only the shape: 2025-02-30 passes it and is turned away here as no real
    // day.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// A task without an assignee counts as the user's own. The name must match exactly, while the
// pronouns match in any letter case.
bool ownTask(const QString& assignee) {
    static const QStringList selfNames{QStringLiteral("я"), QStringLiteral("мне"), QStringLiteral("сам"),
                                       QStringLiteral("сама"), QStringLiteral("ты")};
    return assignee.isEmpty() || assignee == Voice::me().name || selfNames.contains(assignee.toLower());
}

} // namespace

QString callPeers() {
    static const QString noCall = QStringLiteral("Созвона в Телемосте сейчас нет.");
    const AgentServices& services = AgentServices::current();
    // A missing callBusy function is treated as no call.
    if (!services.callBusy || !services.callBusy()) return noCall;
    const QList<CallLog::Meeting> meetings = services.callMeetings ? services.callMeetings() : QList<CallLog::Meeting>();
    // A meeting still counts as current up to two minutes after its logged end: at 12:00:00 an end
    // of 11:58:00 passes and 11:57:59 does not. The search runs from the back of the list and
    // stops at the first match.
    const QDateTime edge = services.now().addSecs(-120);
    // Points into the local list above, which must stay alive and unchanged until the guests are
    // read.
    const CallLog::Meeting* current = nullptr;
    for (auto it = meetings.crbegin(); it != meetings.crend(); ++it)
        if (it->end >= edge) {
            current = &*it;
            break;
        }
    if (!current) return noCall;
    QStringList known;
    int strangers = 0;
    for (const CallLog::Peer& peer : current->guests()) {
        // Stays empty both for a guest without a uid and for a uid no known person has; either way
        // the guest is counted as a stranger, not left out.
        std::optional<QString> name;
        if (peer.uid)
            for (const Person& person : People::shared().list())
                if (People::shared().telemost(person) == *peer.uid) {
                    name = person.name;
                    break;
                }
        if (name) known.append(*name);
        else ++strangers;
    }
    QString answer = known.isEmpty() ? QStringLiteral("Знакомых по номеру нет")
                                     : QStringLiteral("На связи: ") + known.join(QStringLiteral(", "));
    if (strangers > 0) answer += QStringLiteral("; незнакомых участников: ") + QString::number(strangers);
    return answer;
}

QString captions(int chars, const AgentPrivacyScope& scope) {
    static const QString refused = QStringLiteral("Живые субтитры не включены или доступ к ним отозван.");
    const LiveCaptions& live = LiveCaptions::shared();
    const AgentLiveConsent& consent = AgentLiveConsent::shared();
    // Consent must cover this very caption session, so a grant for another session opens nothing.
    // The test for a session ID comes first because the last condition dereferences it.
    if (!live.agentSessionID() || !live.running() || !scope.isLive() || !consent.validates(scope) ||
        !consent.contains({AgentLiveSource::Kind::captions, *live.agentSessionID()}))
        return refused;
    QStringList parts;
    if (!live.settled().isEmpty()) parts.append(live.settled());
    if (!live.draft().isEmpty()) parts.append(live.draft());
    const QString text = parts.join(QLatin1Char(' '));
    if (text.isEmpty()) return QStringLiteral("Субтитры ещё пусты.");
    // A request for 50 becomes 200, and one for 10000 becomes 4000.
    const int count = std::clamp(chars, 200, 4000);
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    const int total = int(bounds.size()) - 1;
    // Keeps the end of the text, where the newest words are, and cuts between graphemes so that no
    // visible character is split. With 1000 graphemes and a count of 200 the cut falls at
    // bounds[800].
    return total <= count ? text : text.mid(bounds[total - count]);
}

QString openRecord(int item, std::optional<int> second) {
    bool found = false;
    for (const Item& record : Library::shared().items()) found = found || record.id == item;
    if (!found) return QStringLiteral("Записи #") + QString::number(item) + QStringLiteral(" нет.");
    callHook(RootStateHooks::shared().openItem, item, Filter::all);
    // Playback starts only if the player takes commands at this moment; the answer below is the
    // same either way and speaks only of the opened record.
    if (second && Playback::shared().state().takesCommands()) Playback::shared().playPreview(*second);
    return QStringLiteral("Открыл запись #") + QString::number(item) + QLatin1Char('.');
}

QString postCard(const Json& arguments) {
    const QString title = trimmedOfSpacesAndTabs(text(arguments, "title").value_or(QString())).toString();
    QStringList lines;
    // Blank lines are dropped before anything is counted, so a card whose lines are all blank is
    // refused like one without lines.
    for (const QString& line : texts(arguments, "lines").value_or(QStringList()))
        if (const QString kept = trimmedOfSpacesAndTabs(line).toString(); !kept.isEmpty()) lines.append(kept);
    if (title.isEmpty() || lines.isEmpty()) return QStringLiteral("Ошибка: нужны заголовок и строки");
    const QSet<qint64> warn = integers(arguments, "warn");
    Agent::Card card;
    card.kind = Agent::Card::Kind::post;
    card.title = Graphemes::prefix(title, 60);
    // Lines after the sixth are left out. The warn positions count from 0 over the kept lines, so
    // a warn of [0] marks the first line shown.
    for (qsizetype position = 0; position < std::min<qsizetype>(6, lines.size()); ++position)
        card.lines.append({QUuid::createUuid(), lines[position], warn.contains(position)});
    card.at = AgentServices::current().now();
    AgentRuntime::shared().deliver(std::move(card));
    return QStringLiteral("Показал карточку «") + title + QStringLiteral("».");
}

QString draftMessage(const Json& arguments) {
    const QString name = trimmedOfSpacesAndTabs(text(arguments, "person").value_or(QString())).toString();
    const QString message = text(arguments, "text").value_or(QString()).trimmed();
    if (message.isEmpty()) return QStringLiteral("Ошибка: пустой текст");
    const QString whom = name.isEmpty() ? QStringLiteral("человека") : name;
    Agent::Card card;
    card.kind = Agent::Card::Kind::post;
    card.title = QStringLiteral("Сообщение для ") + whom;
    card.lines.append({QUuid::createUuid(), message, false});
    // The message is captured by value, since the button can be pressed long after this call has
    // returned. Nothing is sent from here; the user copies the text.
    card.actions.append({QUuid::createUuid(), QStringLiteral("Скопировать"),
                         [message] { Clipboard::put(message, QStringLiteral("Сообщение скопировано")); }});
    card.at = AgentServices::current().now();
    AgentRuntime::shared().deliver(std::move(card));
    return QStringLiteral("Подготовил сообщение для ") + whom + QStringLiteral(", пользователь скопирует сам.");
}

QString addTask(const Json& arguments) {
    const QString task = text(arguments, "text").value_or(QString()).trimmed();
    if (task.isEmpty()) return QStringLiteral("Ошибка: пустая задача");
    const QString assignee = trimmedOfSpacesAndTabs(text(arguments, "assignee").value_or(QString())).toString();
    const QDateTime today(AgentServices::current().now().date(), QTime(0, 0));
    QDateTime day = MeetingTasks::defaultDay(today);
    // A missing, misshapen or impossible date silently leaves the default day in place; the answer
    // names the day used, which is how the model learns of it.
    if (const auto given = text(arguments, "date"))
        if (const auto date = strictDate(*given)) day = QDateTime(*date, QTime(0, 0));
    CalendarStore& calendar = CalendarStore::shared();
    // Shortened for the trace only; the calendar and the answer get the whole text.
    const QString shortText = Graphemes::prefix(task, 60);
    if (ownTask(assignee)) {
        calendar.addTask(task, day, Voice::me(), assistantSource);
        Trace::write(Trace::Kind::action, QStringLiteral("агент: поставил задачу «") + shortText + QStringLiteral("» на ") +
                                              SpeakerRoster::day(day));
        return QStringLiteral("Поставил в календарь на ") + SpeakerRoster::day(day) + QStringLiteral(": ") + task;
    }
    const Voice owner = TaskOwner::match(assignee, {});
    // Someone else's task is entered as a check on that person, on a control day worked out from
    // the due day and today. The trace and the answer therefore name the control day, not the due
    // day.
    const QDateTime check = MeetingTasks::controlDay(day, today);
    calendar.addTask(MeetingTasks::controlTitle(task, assignee), check, owner, assistantSource);
    Trace::write(Trace::Kind::action, QStringLiteral("агент: на контроль «") + shortText + QStringLiteral("» (") + assignee +
                                          QStringLiteral(") на ") + SpeakerRoster::day(check));
    return QStringLiteral("Поставил на контроль на ") + SpeakerRoster::day(check) + QStringLiteral(": ") + task +
           QStringLiteral(" (") + assignee + QLatin1Char(')');
}

} // namespace sorvel::proto::AgentTools
