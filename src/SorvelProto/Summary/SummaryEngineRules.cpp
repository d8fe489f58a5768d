// The summary engine's fixed rules: the plain text, the card, the details, digests, task lines,
// counts, the retitle, voices and speakers.
#include "SorvelProto/Design/RussianPlural.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelProto/Titles/AutoTitle.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <cmath>

namespace sorvel::proto {
namespace {

using meetings::MeetingDetail;

// participantRole() recognises the user by exact equality with this name, so changing it also
// changes who gets userRole.
const QString userName = QStringLiteral("Ты");
const QString userRole = QStringLiteral("записал встречу, читатель разбора");

// An empty text counts as blank too, since all_of is true for an empty range. Other white space,
// such as a line break, does not.
bool blankOfSpacesAndTabs(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Gives nothing when the turn has no person, when no lookup is installed, or when the lookup finds
// nobody.
std::optional<Person> turnPerson(const Turn& turn) {
    const auto& lookUp = LibraryHooks::shared().people.person;
    if (!turn.person || !lookUp) return std::nullopt;
    return lookUp(*turn.person);
}

// The turn's person's name when the person is known and named, else the voice's name.
QString speakerName(const Turn& turn) {
    const auto person = turnPerson(turn);
    if (person && !blankOfSpacesAndTabs(person->name)) return person->name;
    return turn.voice.name;
}

QString plainLine(const Turn& turn) {
    return QLatin1Char('[') + turn.time + QStringLiteral("] ") + speakerName(turn) + QStringLiteral(": ") +
           turn.text + QLatin1Char('\n');
}

QList<PersonRole> rolesOf(const QUuid& person) {
    const auto& roles = LibraryHooks::shared().people.roles;
    return roles ? roles(person) : QList<PersonRole>();
}

// The user's fixed role comes first, then the role that PersonRole::of picks for the project.
// Failing both, all roles are listed: "Дизайнер" in "Сайт" and "Редактор" without a project give
// "Дизайнер · Сайт; Редактор".
std::optional<QString> participantRole(const Person& person, const std::optional<QString>& project) {
    if (person.name == userName) return userRole;
    const QList<PersonRole> roles = rolesOf(person.id);
    if (const auto role = PersonRole::of(roles, project)) return role->line(project);
    if (roles.isEmpty()) return std::nullopt;
    QStringList lines;
    for (const PersonRole& role : roles)
        lines.append(role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project);
    return lines.join(QStringLiteral("; "));
}

QString kindWord(const std::optional<Item>& record) {
    // A record the library does not list is described as a note.
    if (!record) return QStringLiteral("note");
    switch (record->kind) {
    case ItemKind::recording:
        return QStringLiteral("meeting");
    case ItemKind::note:
        return QStringLiteral("note");
    case ItemKind::document:
    case ItemKind::link:
        break;
    }
    return QStringLiteral("document");
}

std::optional<Item> listedRecord(const Library& library, int item) {
    for (const Item& record : library.items())
        if (record.id == item) return record;
    return std::nullopt;
}

QString firstCharacterInCapitals(const QString& name) {
    if (name.isEmpty()) return {};
    // Cutting at a grapheme boundary keeps a letter together with its combining marks, where
    // taking one QChar could split a character. Capitals may be longer than the source: "ß"
    // becomes "SS".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end < 0 ? name.size() : end).toUpper();
}

// Absent and empty parts are both left out, so no stray separator appears. "Смета", "Анна" and
// "пятница" give "Смета · Анна · к пятница".
QString taskLine(const QString& text, const std::optional<QString>& assignee,
                 const std::optional<QString>& due) {
    QString line = text;
    if (assignee && !assignee->isEmpty()) line += QStringLiteral(" · ") + *assignee;
    if (due && !due->isEmpty()) line += QStringLiteral(" · к ") + *due;
    return line;
}

} // namespace

QString SummaryEngine::plain(const QList<Turn>& turns) {
    QString text;
    qsizetype characters = 0;
    int dropped = 0;
    for (const Turn& turn : turns) {
        const QString line = plainLine(turn);
        const qsizetype lineCharacters = Graphemes::count(line);
        // An oversized line is skipped, not cut, and the loop goes on, so a later shorter turn can
        // still fit. With 199990 characters taken, a line of 20 is dropped, but a following line
        // of 10 brings the total to exactly 200000. The line's closing break counts as well.
        if (characters + lineCharacters > plainTextCap) {
            ++dropped;
            continue;
        }
        text += line;
        characters += lineCharacters;
    }
    if (dropped > 0)
        Trace::write(Trace::Kind::state,
                     QStringLiteral("саммари: в сервис не поместилось реплик - ") + QString::number(dropped));
    return text.trimmed();
}

// Whatever is unknown stays unset: no project without the hook, no date for an unlisted record.
SummaryCard SummaryEngine::card(int item, const QList<Turn>& turns, double duration) const {
    const std::optional<Item> record = listedRecord(m_library, item);
    SummaryCard card;
    card.kind = kindWord(record);
    const auto& project = LibraryHooks::shared().people.project;
    if (project) card.project = project(item);
    // The date is the user's local day: 22:30 UTC falls on the next day in a zone three hours
    // ahead.
    if (record) card.date = record->date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // A length past what minutes can count says nothing, like none.
    const double minutes = std::round(duration / 60);
    // Minutes are rounded: 89 seconds give 1, 90 give 2, and 20 give 0. The upper bound comes
    // before the cast because converting a double outside the qint64 range is undefined; NaN fails
    // the first test and infinity the second.
    if (duration > 0 && minutes < 0x1p63) card.minutes = qint64(minutes);
    QSet<QUuid> met;
    for (const Turn& turn : turns) {
        if (!turn.person || met.contains(*turn.person)) continue;
        // The id is marked before the lookup, so a person who cannot be found is looked up once,
        // not at each turn. Participants keep the order in which they first speak.
        met.insert(*turn.person);
        if (const auto person = turnPerson(turn))
            card.participants.append({person->name, participantRole(*person, card.project)});
    }
    return card;
}

MeetingDetail SummaryEngine::detailFrom(const SummaryResult& result, int item, const QString& title,
                                        const QList<Turn>& turns) {
    QStringList lines;
    for (const Turn& turn : turns)
        lines.append(turn.voice.name + QStringLiteral(": ") + turn.text);
    MeetingDetail detail;
    detail.id = meetings::MeetingID(QStringLiteral("local-") + QString::number(item));
    detail.title = title;
    detail.transcript = lines.join(QLatin1Char('\n'));
    detail.summaryText = result.summary;
    detail.summary = result.summary;
    detail.keyPoints = result.keyPoints;
    detail.decisions = result.decisions;
    // Actions go into actionItems and tasks stays empty, which is the case where taskLines() falls
    // back to the action items.
    detail.actionItems = result.actions;
    detail.speakers = speakers(turns);
    return detail;
}

// Works from stored lines only, so title, transcript and speakers stay empty. Tasks get ids by
// position: the first two of record 12 are "local:12:0" and "local:12:1".
MeetingDetail SummaryEngine::detailFrom(const SorvelLink::Digest& digest, int item) {
    const QString prefix = QStringLiteral("local:") + QString::number(item);
    MeetingDetail detail;
    detail.id = meetings::MeetingID(prefix);
    detail.summaryText = digest.text;
    detail.summary = digest.text;
    detail.keyPoints = digest.points;
    detail.decisions = digest.decisions;
    // Each stored line already contains its assignee and due date, as taskLine() wrote them.
    // Leaving both fields unset here keeps a second pass through digest() from appending them
    // again.
    for (qsizetype position = 0; position < digest.tasks.size(); ++position)
        detail.tasks.push_back({prefix + QLatin1Char(':') + QString::number(position), digest.tasks[position],
                                std::nullopt, std::nullopt, QString()});
    return detail;
}

SorvelLink::Digest SummaryEngine::digest(const MeetingDetail& detail) {
    SorvelLink::Digest digest;
    digest.text = detail.summaryText.isEmpty() ? detail.summary : detail.summaryText;
    digest.points = detail.keyPoints;
    digest.decisions = detail.decisions;
    digest.tasks = taskLines(detail);
    return digest;
}

QStringList SummaryEngine::taskLines(const MeetingDetail& detail) {
    QStringList lines;
    // The two lists are never merged: action items are read only when there are no tasks, so an
    // action present in both is not listed twice.
    if (!detail.tasks.empty()) {
        for (const auto& task : detail.tasks)
            lines.append(taskLine(task.text, task.assignee, task.due));
    } else {
        for (const auto& action : detail.actionItems)
            lines.append(taskLine(action.text, action.assignee, action.due));
    }
    return lines;
}

// The forms stand in the order used with 1, 2 and 5, and the calls below pass them by that
// position.
QString SummaryEngine::counts(qint64 decisions, qint64 tasks) {
    static const QString decisionForms[] = {QStringLiteral("решение"), QStringLiteral("решения"),
                                            QStringLiteral("решений")};
    static const QString taskForms[] = {QStringLiteral("задача"), QStringLiteral("задачи"),
                                        QStringLiteral("задач")};
    return QString::number(decisions) + QLatin1Char(' ') +
           RussianPlural::form(decisions, decisionForms[0], decisionForms[1], decisionForms[2]) +
           QStringLiteral(" · ") + QString::number(tasks) + QLatin1Char(' ') +
           RussianPlural::form(tasks, taskForms[0], taskForms[1], taskForms[2]);
}

// Returns the title the record has afterwards, so complete() can pass the result on whether or not
// a rename took place.
QString SummaryEngine::retitle(int item, const QString& was, const QString& proposed) {
    const QString proposal = proposed.trimmed();
    if (proposal.isEmpty()) return was;
    const std::optional<Item> record = listedRecord(m_library, item);
    // The record may have left the library while the service was working; then there is nothing to
    // rename.
    if (!record) return was;
    // The date comes from the record, not from today, so a summary rebuilt later with the same
    // proposal can yield the same title. The comparison below then avoids a needless rename and
    // notice.
    const QString dated = AutoTitle::withDate(proposal, record->date);
    if (dated == was) return was;
    m_library.rename(item, dated);
    if (const auto& notice = SummaryHooks::shared().showNotice)
        notice(QStringLiteral("Название: ") + proposal + QStringLiteral(" · было: ") + Title::shown(was));
    Trace::write(Trace::Kind::action, QStringLiteral("название из саммари: ") + proposal);
    return dated;
}

// One entry per voice id, in order of first appearance. The first turn decides the name, so a
// person attached only to a later turn of that voice does not change it.
QList<Voice> SummaryEngine::voices(const QList<Turn>& turns) {
    QList<Voice> result;
    QSet<int> seen;
    for (const Turn& turn : turns) {
        if (seen.contains(turn.voice.id)) continue;
        seen.insert(turn.voice.id);
        result.append(Voice{turn.voice.id, speakerName(turn), turn.voice.color});
    }
    return result;
}

std::vector<meetings::MeetingSpeakerImportDTO> SummaryEngine::speakers(const QList<Turn>& turns) {
    std::vector<meetings::MeetingSpeakerImportDTO> result;
    QSet<QString> seen;
    for (const Turn& turn : turns) {
        // Speakers are told apart by voice name, unlike voices(), which goes by id: two ids
        // sharing a name give one entry, and the first id is used to look up the displayed name.
        if (seen.contains(turn.voice.name)) continue;
        seen.insert(turn.voice.name);
        const QString name = SpeakerNames::shared().name(turn.voice.id).value_or(turn.voice.name);
        // The original voice name is kept beside the displayed one, matching the labels
        // detailFrom() writes into the transcript.
        result.emplace_back(turn.voice.name, name, firstCharacterInCapitals(name));
    }
    return result;
}

} // namespace sorvel::proto
