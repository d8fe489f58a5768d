/*
 * Holds the drafts of a name, a title and a project for one target, and turns them into changes
 * when saved. open() stores the target and fills the drafts; the shown values are not cached but
 * looked up in People at each read. For that reason the change signals of People are passed on as
 * targetChanged. save() takes a different path for each kind of target: a known person is changed
 * in People directly, while voices go to the naming service.
 */
#include "PersonSheet.h"

#include "Detail/SpeakerNaming.h"
#include "Library/Library.h"
#include "People/People.h"
#include "People/Projects.h"
#include "Playback/Sound.h"
#include "People/Voiceprints.h"

#include <QVariantMap>

namespace sorvel::proto {

// The kind tells which fields of a target are filled; the others keep their defaults and must not
// be read.
PersonSheet::Target PersonSheet::Target::of(Person person) {
    Target target;
    target.kind = Kind::person;
    target.person = std::move(person);
    return target;
}

PersonSheet::Target PersonSheet::Target::of(int item, Voice voice) {
    Target target;
    target.kind = Kind::voice;
    target.item = item;
    target.voice = std::move(voice);
    return target;
}

// Each pair is the item first and then the voice.
PersonSheet::Target PersonSheet::Target::of(QString name, QList<std::pair<int, Voice>> all) {
    Target target;
    target.kind = Kind::voices;
    target.name = std::move(name);
    target.all = std::move(all);
    return target;
}

PersonSheet::PersonSheet(QObject* parent)
    : PersonSheet(SpeakerNaming::shared(), parent) {}

// The service is kept by reference and has to outlive the sheet.
PersonSheet::PersonSheet(SpeakerNaming& naming, QObject* parent)
    : QObject(parent)
    , m_naming(naming) {
    People& people = People::shared();
    connect(&people, &People::listChanged, this, &PersonSheet::targetChanged);
    connect(&people, &People::rolesChanged, this, &PersonSheet::targetChanged);
}

// The target must be stored before was() is called, since was() reads it. The title starts empty,
// so saving without typing one adds no role to a known person.
void PersonSheet::open(Target target, std::optional<QString> project) {
    m_target = std::move(target);
    m_name = was();
    m_title.clear();
    m_projectDraft = project.value_or(QString());
    Q_EMIT targetChanged();
    Q_EMIT fieldsChanged();
}

// The first turn with this voice id supplies the voice; without such a turn nothing opens. A voice
// already bound to a person opens as that person, so saving then renames the person and doesn't
// name the voice again.
void PersonSheet::openForVoice(int item, int voice) {
    for (const Turn& turn : Library::shared().turns(item))
        if (turn.voice.id == voice) {
            const std::optional<Person> bound = People::shared().person(turn.voice, item);
            open(bound ? Target::of(*bound) : Target::of(item, turn.voice), Projects::shared().project(item));
            return;
        }
}

// Being static, it goes to the shared service even when a sheet was built with another one.
void PersonSheet::nameVoice(const Voice& voice, int item, const QString& name) {
    SpeakerNaming::Naming naming;
    naming.voice = voice;
    naming.item = item;
    naming.name = name;
    SpeakerNaming::shared().nameVoice(std::move(naming));
}

// A person is looked up again by id, so a rename made elsewhere shows at once; the copy in the
// target serves when the lookup finds none. Several voices are represented by their first pair.
std::optional<Person> PersonSheet::person() const {
    const People& people = People::shared();
    switch (m_target.kind) {
    case Target::Kind::person:
        return people.person(m_target.person.id).value_or(m_target.person);
    case Target::Kind::voice:
        return people.person(m_target.voice, m_target.item);
    case Target::Kind::voices:
        if (m_target.all.isEmpty()) return std::nullopt;
        return people.person(m_target.all.first().second, m_target.all.first().first);
    }
    return std::nullopt;
}

// For a person this is the name from when the sheet was opened, unlike person(), which reads the
// current one.
QString PersonSheet::was() const {
    switch (m_target.kind) {
    case Target::Kind::person:
        return m_target.person.name;
    case Target::Kind::voice:
        return Voiceprints::isAuto(m_target.voice.name) ? QString() : m_target.voice.name;
    case Target::Kind::voices:
        return Voiceprints::isAuto(m_target.name) ? QString() : m_target.name;
    }
    return {};
}

// Returning on an equal value keeps a two-way binding with a text field from signalling in
// circles.
void PersonSheet::setName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    Q_EMIT fieldsChanged();
}

void PersonSheet::setTitle(const QString& title) {
    if (m_title == title) return;
    m_title = title;
    Q_EMIT fieldsChanged();
}

void PersonSheet::setProjectDraft(const QString& project) {
    if (m_projectDraft == project) return;
    m_projectDraft = project;
    Q_EMIT fieldsChanged();
}

QString PersonSheet::personID() const {
    const std::optional<Person> found = person();
    return found ? found->id.toString(QUuid::WithoutBraces) : QString();
}

QString PersonSheet::caption() const {
    return hasPerson() ? QStringLiteral("Кто это") : QStringLiteral("Новый человек");
}

// The current person's name comes first, then the name the target carries, then a placeholder. An
// automatic label counts as no name, so it ends at the placeholder.
QString PersonSheet::heading() const {
    if (const std::optional<Person> found = person()) return found->name;
    const QString name = was();
    return name.isEmpty() ? QStringLiteral("Ещё не назван") : name;
}

// Unlike heading(), this stays empty for an unnamed voice.
QString PersonSheet::avatarName() const {
    const std::optional<Person> found = person();
    return found ? found->name : was();
}

QString PersonSheet::code() const {
    const std::optional<Person> found = person();
    return found ? People::shortID(found->id) : QString();
}

// The lines keep the order of People::roles(), because removeRole() applies its index to that
// list.
QStringList PersonSheet::roleLines() const {
    QStringList lines;
    for (const PersonRole& role : People::shared().roles(person()))
        lines.append(role.line(std::nullopt));
    return lines;
}

// Names are compared without regard to case, so "Анна" and "анна" are namesakes; the id keeps the
// person out of their own list.
QList<Person> PersonSheet::namesakeList() const {
    QList<Person> namesakes;
    const std::optional<Person> found = person();
    if (!found) return namesakes;
    const QString folded = found->name.toCaseFolded();
    for (const Person& other : People::shared().list())
        if (other.id != found->id && other.name.toCaseFolded() == folded) namesakes.append(other);
    return namesakes;
}

// The rows follow namesakeList() one for one, and mergeNamesake() relies on that order.
QVariantList PersonSheet::namesakes() const {
    QVariantList rows;
    const People& people = People::shared();
    for (const Person& other : namesakeList()) {
        const QList<PersonRole> roles = people.roles(other);
        const QString line = roles.isEmpty() ? QStringLiteral("без должности")
                                             : roles.first().line(std::nullopt);
        rows.append(QVariantMap{{QStringLiteral("name"), other.name},
                                {QStringLiteral("person"), other.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("line"), line}});
    }
    return rows;
}

QStringList PersonSheet::projects() const {
    return People::shared().projects();
}

// A name that trims to nothing returns false without a signal, so the sheet stays open and the
// drafts are kept.
bool PersonSheet::save() {
    const QString name = SpeakerNaming::trimmed(m_name);
    if (name.isEmpty()) return false;
    const QString title = SpeakerNaming::trimmed(m_title);
    People& people = People::shared();
    switch (m_target.kind) {
    case Target::Kind::person: {
        people.rename(m_target.person, name);
        // Read again after the rename, so that the role is added to the person under the new name.
        const Person now = people.person(m_target.person.id).value_or(m_target.person);
        if (!title.isEmpty()) people.add(title, m_projectDraft, now);
        break;
    }
    case Target::Kind::voice: {
        SpeakerNaming::Naming naming;
        naming.voice = m_target.voice;
        naming.item = m_target.item;
        naming.name = name;
        naming.title = title;
        naming.project = m_projectDraft;
        m_naming.nameVoice(std::move(naming));
        break;
    }
    case Target::Kind::voices: {
        if (m_target.all.isEmpty()) break;
        SpeakerNaming::Naming naming;
        naming.item = m_target.all.first().first;
        naming.voice = m_target.all.first().second;
        naming.name = name;
        naming.title = title;
        naming.project = m_projectDraft;
        // The first pair is the main voice and the rest go along as others: of three pairs, one is
        // in voice and item, and two are here.
        naming.others = m_target.all.mid(1);
        m_naming.nameVoice(std::move(naming));
        break;
    }
    }
    Sound::mark.tap();
    Q_EMIT done();
    return true;
}

// The drafts stay as they are until the next open() overwrites them.
void PersonSheet::cancel() {
    Q_EMIT done();
}

// The roles are fetched anew, so the index is checked against the present list, and one that no
// longer fits is ignored.
void PersonSheet::removeRole(int index) {
    const std::optional<Person> found = person();
    if (!found) return;
    const QList<PersonRole> roles = People::shared().roles(found);
    if (index < 0 || index >= roles.size()) return;
    People::shared().remove(roles.at(index), *found);
}

// The chosen namesake is passed first and the sheet's person second. The sheet closes afterwards,
// but a stale index leaves it open.
void PersonSheet::mergeNamesake(int index) {
    const std::optional<Person> found = person();
    const QList<Person> namesakes = namesakeList();
    if (!found || index < 0 || index >= namesakes.size()) return;
    People::shared().merge(namesakes.at(index), *found);
    Q_EMIT done();
}

} // namespace sorvel::proto
