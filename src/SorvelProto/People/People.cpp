#include "People.h"

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Projects.h"
#include "PeopleFile.h"
#include "PeopleHooks.h"
#include "SorvelStorage/JsonCodec.h"
#include "Services/StoreDamage.h"
#include "SorvelStorage/StoreSalvage.h"
#include "StoreFile.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

const QString peopleFileTopic = QStringLiteral("люди: ");

} // namespace

PeopleHooks& PeopleHooks::shared() {
    static PeopleHooks hooks;
    return hooks;
}

People::People(QObject* parent)
    : People(Start::later, parent) {
    startUp();
}

People::People(Start, QObject* parent)
    : QObject(parent) {
    load();
}

void People::startUp() {
    // Over an unreadable file nothing is migrated: its people are the user's to restore.
    if (m_list.isEmpty() && !m_unreadable) migrate();
}

void People::reopen() {
    m_list.clear();
    m_roles.clear();
    m_hidden.clear();
    m_readOnly = false;
    m_unreadable = false;
    load();
    startUp();
    Q_EMIT listChanged();
    Q_EMIT rolesChanged();
    Q_EMIT hiddenChanged();
}

namespace {
People* sharedPeople = nullptr;
}

People& People::shared() {
    // Set before the migration runs: the library and the picture store it calls reach the
    // directory again, which a function-local static still being made would deadlock on.
    if (!sharedPeople) {
        sharedPeople = new People(Start::later);
        sharedPeople->startUp();
    }
    return *sharedPeople;
}

People* People::existing() {
    return sharedPeople;
}

void People::load() {
    const std::optional<QByteArray> bytes = StoreFile::read(fileName, FileBounds::Holds::people);
    if (!bytes) return;
    PeopleFile::Read read = PeopleFile::read(*bytes);
    m_list = std::move(read.list);
    m_roles = std::move(read.roles);
    m_hidden = std::move(read.hidden);
    if (read.whole) return;
    // Nothing migrates over a damaged file: its people are kept as far as they read.
    m_unreadable = true;
    // The people the file held are not lost to a file written over them.
    m_readOnly = !StoreFile::keepDamaged(fileName, peopleFileTopic,
                                         {QStringLiteral("Список людей был повреждён"),
                                          QStringLiteral("людей: %1").arg(m_list.size()), read.lost, {}});
    persist();
}

void People::persist() {
    if (m_readOnly) return;
    StoreFile::write(fileName, PeopleFile::encode(m_list, m_roles, m_hidden));
}

void People::setList(QList<Person> list) {
    if (list == m_list) return;
    m_list = std::move(list);
    Q_EMIT listChanged();
}

void People::setRoles(std::map<QUuid, QList<Role>> roles) {
    if (roles == m_roles) return;
    m_roles = std::move(roles);
    Q_EMIT rolesChanged();
}

void People::setHidden(QSet<QString> hidden) {
    if (hidden == m_hidden) return;
    m_hidden = std::move(hidden);
    Q_EMIT hiddenChanged();
}

std::optional<Person> People::person(const QUuid& id) const {
    for (const Person& person : m_list)
        if (person.id == id) return person;
    return std::nullopt;
}

std::optional<Person> People::person(const QString& named) const {
    const QString folded = named.toCaseFolded();
    std::optional<Person> found;
    for (const Person& person : m_list) {
        if (person.name.toCaseFolded() != folded) continue;
        if (found) return std::nullopt;
        found = person;
    }
    return found;
}

std::optional<Person> People::person(const Voice& voice, int item) const {
    const auto table = Library::shared().speakerTable(item);
    const auto entry = table.find(voice.id);
    if (entry == table.end()) return std::nullopt;
    return person(entry->second);
}

QList<People::Role> People::roles(const std::optional<Person>& of) const {
    if (!of) return {};
    const auto entry = m_roles.find(of->id);
    return entry == m_roles.end() ? QList<Role>() : entry->second;
}

std::optional<People::Role> People::role(const std::optional<Person>& of,
                                         const std::optional<QString>& inProject) const {
    return Role::of(roles(of), inProject);
}

QStringList People::projects() const {
    QStringList kept;
    QSet<QString> folded;
    for (const auto& [id, own] : m_roles)
        for (const Role& role : own) {
            if (role.project.isEmpty()) continue;
            const QString key = role.project.toCaseFolded();
            if (folded.contains(key)) continue;
            folded.insert(key);
            kept.append(role.project);
        }
    // Code-point order, not the locale's.
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return kept;
}

QList<QUuid> People::people(const QString& inProject) const {
    const QString wanted = inProject.toCaseFolded();
    QList<QUuid> ids;
    for (const auto& [id, own] : m_roles)
        if (std::any_of(own.begin(), own.end(),
                        [&](const Role& role) { return role.project.toCaseFolded() == wanted; }))
            ids.append(id);
    return ids;
}

std::optional<QString> People::telemost(const Person& of) const {
    if (of.telemost && !of.telemost->isEmpty()) return of.telemost;
    if (const auto& passports = PeopleHooks::shared().passports)
        for (const auto& [account, id] : passports())
            if (id == of.id) return account;
    return std::nullopt;
}

QString People::line(const Person& of) const {
    QStringList parts{of.name};
    for (const Role& role : roles(of))
        parts.append(role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project);
    return parts.join(QStringLiteral(" · "));
}

QString People::shortID(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).left(6).toLower();
}

QString People::voiceKey(qint64 item, int voice) {
    return QString::number(item) + QLatin1Char(':') + QString::number(voice);
}

Person People::add(const QString& name) {
    const Person person{QUuid::createUuid(), name.trimmed(), std::nullopt};
    QList<Person> list = m_list;
    list.append(person);
    setList(std::move(list));
    persist();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("люди: завёл «%1» (%2)").arg(person.name, shortID(person.id)));
    return person;
}

void People::setTelemost(const QString& name, const QUuid& forPerson) {
    QList<Person> list = m_list;
    for (Person& person : list) {
        if (person.id != forPerson) continue;
        if (person.telemost && *person.telemost == name) return;
        person.telemost = name;
        setList(std::move(list));
        persist();
        return;
    }
}

void People::hide(int item, const Voice& voice, bool hidden) {
    const QString key = voiceKey(item, voice.id);
    QSet<QString> keys = m_hidden;
    if (hidden)
        keys.insert(key);
    else
        keys.remove(key);
    setHidden(std::move(keys));
    persist();
    Trace::write(Trace::Kind::action, hidden ? QStringLiteral("спикеры: голос %1 убран из списков").arg(key)
                                             : QStringLiteral("спикеры: голос %1 возвращён").arg(key));
}

void People::setPersonName(const QUuid& id, const QString& name) {
    QList<Person> list = m_list;
    for (Person& person : list)
        if (person.id == id) {
            person.name = name;
            break;
        }
    setList(std::move(list));
}

QList<Person> People::namesakes(const QString& name) const {
    const QString folded = name.toCaseFolded();
    QList<Person> found;
    for (const Person& person : m_list)
        if (person.name.toCaseFolded() == folded) found.append(person);
    return found;
}

PeopleDirectory People::directory() {
    PeopleDirectory directory;
    directory.person = [](const QUuid& id) { return shared().person(id); };
    directory.personNamed = [](const QString& name) { return shared().person(name); };
    directory.add = [](const QString& name) { return shared().add(name); };
    directory.ensureByVoice = [](QString name, Voice voice, int item) {
        return shared().ensureByVoice(std::move(name), std::move(voice), item);
    };
    directory.label = [](const Voice& voice, int item) { return shared().label(voice, item); };
    directory.roles = [](const QUuid& id) { return shared().roles(shared().person(id)); };
    directory.project = [](int item) { return Projects::shared().project(item); };
    directory.hidden = [](int voice, int item) { return shared().hidden().contains(voiceKey(item, voice)); };
    return directory;
}

} // namespace sorvel::proto
