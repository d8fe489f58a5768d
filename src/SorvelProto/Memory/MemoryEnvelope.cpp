/*
 * Turns a record's turns into the upload for the AI memory, as plain text and as segments. build
 * applies the user's corrections and resolves the speakers, participants writes the card from the
 * people found, and compose lays card and lines out in both forms. compose works from its
 * arguments alone, while participants still reads the people directory for roles. MemoryBank
 * compares the text form with the server's copy when it adopts a source, so its layout matters
 * beyond the upload.
 */
#include "MemoryEnvelope.h"

#include "Detail/TranscriptEdit.h"
#include "Library/Voice.h"
#include "People/People.h"
#include "People/Projects.h"
#include "SorvelStorage/JsonCodec.h"

#include <QRegularExpression>

namespace sorvel::proto::MemoryEnvelope {
namespace {

// Only spaces and tabs go, unlike QString::trimmed(), so a newline at either end stays. A string
// of nothing else gives an empty one.
QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && horizontal(text[start])) ++start;
    while (end > start && horizontal(text[end - 1])) --end;
    return text.mid(start, end - start);
}

QString roleText(const PersonRole& role) {
    return role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project;
}

// The recorder is recognised by name and comes first; then the role in this project, then all
// roles joined with "; ", and a person without roles is the bare name.
QString description(const Person& person, const std::optional<QString>& project) {
    const People& people = People::shared();
    if (person.name == Voice::me().name) return QStringLiteral("Ты - записал встречу");
    if (const auto role = people.role(person, project))
        return person.name + QStringLiteral(" - ") + role->line(project);
    const QList<PersonRole> roles = people.roles(person);
    if (roles.isEmpty()) return person.name;
    QStringList all;
    for (const PersonRole& role : roles)
        all.append(roleText(role));
    return person.name + QStringLiteral(" - ") + all.join(QStringLiteral("; "));
}

} // namespace

void to_json(nlohmann::json& json, const Segment& segment) {
    // Resets the value to an empty object, so a key that is set only conditionally cannot linger
    // from earlier.
    json = nlohmann::json::object();
    if (segment.speaker) json["speaker"] = *segment.speaker;
    json["text"] = segment.text;
    if (segment.speakerRef) json["speaker_ref"] = *segment.speakerRef;
    if (segment.method) json["attribution_method"] = *segment.method;
    if (segment.startMs) json["t_start_ms"] = *segment.startMs;
}

Made build(int item, const QList<Turn>& turns) {
    const std::optional<QString> project = Projects::shared().project(item);
    const QHash<QUuid, QString>& edited = TranscriptEdit::shared().edited();
    const People& people = People::shared();
    QList<QUuid> participantIDs;
    QList<Line> lines;
    for (const Turn& turn : turns) {
        // A correction replaces the turn's own text, so a turn corrected to blank is left out, and
        // its speaker too unless another turn names them.
        const QString text = edited.value(turn.id, turn.text).trimmed();
        if (text.isEmpty()) continue;
        // An id the directory does not know counts as no person: the line takes the voice's name
        // and gets no ref or method.
        const std::optional<Person> person = turn.person ? people.person(*turn.person) : std::nullopt;
        Line line;
        line.text = text;
        line.time = turn.time;
        if (!person) {
            line.speaker = turn.voice.name;
        } else {
            // Participants keep the order in which they first speak.
            if (!participantIDs.contains(person->id)) participantIDs.append(person->id);
            line.speaker = person->name;
            const std::optional<QString> call = people.telemost(*person);
            if (call && !call->isEmpty())
                line.ref = QStringLiteral("telemost:") + *call;
            else
                line.ref = QStringLiteral("sorvel:") + person->id.toString(QUuid::WithoutBraces).toLower();
            line.method = call ? QStringLiteral("метаданные") : QStringLiteral("человек");
        }
        lines.append(line);
    }
    QList<Person> persons;
    for (const QUuid& id : participantIDs)
        if (const auto person = people.person(id)) persons.append(*person);
    return compose(participants(persons, project), lines);
}

std::optional<QString> participants(const QList<Person>& persons, const std::optional<QString>& project) {
    // No persons means no card, even when the project is known.
    if (persons.isEmpty()) return std::nullopt;
    QStringList sentences;
    if (project && !project->isEmpty()) sentences.append(QStringLiteral("Проект: ") + *project + QLatin1Char('.'));
    QStringList described;
    for (const Person& person : persons)
        described.append(description(person, project));
    sentences.append(QStringLiteral("Участники: ") + described.join(QStringLiteral("; ")) + QLatin1Char('.'));
    return sentences.join(QLatin1Char(' '));
}

Made compose(const std::optional<QString>& card, const QList<Line>& lines) {
    Made made;
    QStringList textLines;
    if (card && !card->isEmpty()) {
        made.segments.append(Segment{std::nullopt, *card, std::nullopt, std::nullopt, std::nullopt});
        textLines.append(*card);
    }
    for (const Line& line : lines) {
        const QString text = line.text.trimmed();
        if (text.isEmpty()) continue;
        // A name of only blanks becomes no speaker, so the text gets no lone ": " in front.
        std::optional<QString> speaker = line.speaker ? std::optional(trimmedHorizontally(*line.speaker)) : std::nullopt;
        if (speaker && speaker->isEmpty()) speaker.reset();
        made.segments.append(Segment{speaker, text, line.ref, line.method, milliseconds(line.time)});
        textLines.append(speaker ? *speaker + QStringLiteral(": ") + text : text);
    }
    made.text = textLines.join(QLatin1Char('\n'));
    return made;
}

// Each piece multiplies the sum by 60 and adds itself: "12:30" goes 12, 12 * 60 + 30 = 750, then
// 750000. Empty pieces are skipped, so ":45" gives 45000. Pieces over 59 are not refused: "90:00"
// gives 5400000.
std::optional<qint64> milliseconds(const QString& label) {
    const QStringList pieces = label.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 3) return std::nullopt;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    qint64 value = 0;
    for (const QString& piece : pieces) {
        const QString trimmed = trimmedHorizontally(piece);
        if (!integer.match(trimmed).hasMatch()) return std::nullopt;
        bool ok = false;
        const qint64 number = trimmed.toLongLong(&ok);
        if (!ok) return std::nullopt;
        if (__builtin_mul_overflow(value, qint64(60), &value) || __builtin_add_overflow(value, number, &value))
            return std::nullopt;
    }
    if (__builtin_mul_overflow(value, qint64(1000), &value)) return std::nullopt;
    return value;
}

} // namespace sorvel::proto::MemoryEnvelope
