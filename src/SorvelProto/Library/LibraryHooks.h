#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

namespace sorvel::proto {

// A named person of the people directory.
struct Person {
    QUuid id;
    QString name;
    // The name the person shows in video calls.
    std::optional<QString> telemost;

    friend bool operator==(const Person&, const Person&) = default;
};

// One role of a person: what they do, in which project (empty: in any).
struct PersonRole {
    QString title;
    QString project;

    // The title alone when the project is given and is the role's own (case folded), or the role
    // has none; otherwise "<title> · <project>".
    [[nodiscard]] QString line(const std::optional<QString>& inProject) const;
    // With a project, the first role of that project (case folded); without one, the only role
    // when there is exactly one; otherwise none.
    static std::optional<PersonRole> of(const QList<PersonRole>& roles,
                                        const std::optional<QString>& project);

    friend bool operator==(const PersonRole&, const PersonRole&) = default;
};

// The people directory as the library uses it.
struct PeopleDirectory {
    std::function<std::optional<Person>(const QUuid&)> person;
    std::function<std::optional<Person>(const QString&)> personNamed;
    std::function<Person(const QString&)> add;
    // The person a name stands for, bound to the voice of the record; made when missing.
    std::function<QCoro::Task<std::optional<Person>>(QString name, Voice voice, int item)> ensureByVoice;
    // How a voice of a record is shown: its person's name with role, or the voice's own name.
    std::function<QString(const Voice&, int item)> label;
    // People.shared.roles(of:): the person's roles in stored order.
    std::function<QList<PersonRole>(const QUuid&)> roles;
    // Projects.shared.project(for:): the project chosen or guessed for a record, or none.
    std::function<std::optional<QString>(int item)> project;
    // Whether the user removed the record's voice from the voice lists (or forgot its name).
    std::function<bool(int voice, int item)> hidden;

    // A directory held in memory only, for tests and until the people store exists.
    static PeopleDirectory inMemory();
};

// What the library and its values take from other parts of the application. Each hook is empty
// (does nothing) until the part that owns it fills it; all are called on the main thread.
struct LibraryHooks {
    // AppState.register(title, revert): one step of the undo stack.
    std::function<void(const QString& title, std::function<void()> revert)> registerUndo;
    // AppState.showNotice(text)
    std::function<void(const QString&)> showNotice;
    // NoticeCenter.shared.post(.conflict, title, detail, item)
    std::function<void(const QString& title, const QString& detail, std::optional<int> item)> postConflict;
    PeopleDirectory people;
    // Voiceprints.shared.learnFromNamed()
    std::function<QCoro::Task<>()> learnVoicesFromNamed;
    // A record's lines or audio were replaced: measurements of its voices are stale.
    std::function<void(int item)> linesReplaced;
    // CallSpeakers.noteHandName(item, voice, person)
    std::function<void(int item, int voice, const QUuid& person)> noteHandName;
    // RecordNotes.shared.set(note, item)
    std::function<void(const QString& note, int item)> setRecordNote;
    // Sound(rawValue).tap()
    std::function<void(const QString& sound)> tapSound;
    // RecordMarks.shared.attachDurably(marks, item); throws when the marks file is not written.
    std::function<void(const QList<int>& marks, int item)> attachMarks;
    // RecordShots.shared.attachDurably(shots, item); throws likewise.
    std::function<void(const std::map<int, QString>& shots, int item)> attachShots;
    // RecordMarks.seconds(for: item): the record's marks in whole seconds, saved and pending.
    std::function<QList<int>(int item)> recordMarks;
    // RecordShots.shots(for: item, from:, to:): the record's screenshots (second, file path) with
    // from <= second < to, in stored order.
    std::function<QList<std::pair<int, QString>>(int item, double from, double to)> recordShots;

    static LibraryHooks& shared();
};

} // namespace sorvel::proto
