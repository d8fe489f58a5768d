#include "Journal/Trace.h"
#include "Library/Library.h"
#include "People.h"
#include "Projects.h"
#include "SorvelStorage/JsonCodec.h"
#include "SpeakerAuto.h"
#include "SpeakerFaces.h"
#include "StoreFile.h"
#include "People/Voiceprints.h"

#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

void peopleAction(const QString& text) {
    Trace::write(Trace::Kind::action, text);
}

// The legacy roles file: a person's name to the roles; nothing when missing or of another shape.
std::optional<std::vector<std::pair<QString, QList<PersonRole>>>> peopleLegacyRoles() {
    const auto bytes = StoreFile::read(People::legacyRolesFile, FileBounds::Holds::people);
    if (!bytes) return std::nullopt;
    const auto document = json::tryParse(*bytes);
    if (!document || !document->is_object()) return std::nullopt;
    std::vector<std::pair<QString, QList<PersonRole>>> entries;
    for (const auto& [name, roles] : document->items()) {
        if (!roles.is_array()) return std::nullopt;
        QList<PersonRole> list;
        for (const auto& role : roles) {
            if (!role.is_object() || !role.contains("title") || !role.contains("project") ||
                !role["title"].is_string() || !role["project"].is_string())
                return std::nullopt;
            list.append({QString::fromStdString(role["title"].get<std::string>()),
                         QString::fromStdString(role["project"].get<std::string>())});
        }
        entries.emplace_back(QString::fromStdString(name), list);
    }
    return entries;
}

} // namespace

void People::migrate() {
    QList<Person> list = m_list;
    for (const Voiceprints::Print& print : std::vector(Voiceprints::shared().prints())) {
        const Person person{QUuid::createUuid(), print.name, std::nullopt};
        list.append(person);
        m_list = list;
        Voiceprints::shared().attach(person.id, print.name, print.fromItem);
        const std::optional<QString> label = SpeakerHeal::nameInRecord(int(print.fromItem), print.at.value_or(0));
        QStringList names{print.name};
        if (label) names.append(*label);
        SpeakerFaces::shared().adopt(names, person);
        if (label)
            for (const Turn& turn : Library::shared().turns(int(print.fromItem)))
                if (turn.voice.name == *label) {
                    Library::shared().setSpeaker(person.id, turn.voice.id, int(print.fromItem));
                    break;
                }
    }
    std::map<QUuid, QList<Role>> roles = m_roles;
    if (const auto entries = peopleLegacyRoles())
        for (const auto& [name, own] : *entries) {
            const QString folded = name.toCaseFolded();
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&](const Person& person) { return person.name.toCaseFolded() == folded; });
            if (found != list.end()) {
                roles[found->id] = own;
                continue;
            }
            // Roles nobody bears were the user's too: they get a person of that name.
            const Person person{QUuid::createUuid(), name.trimmed(), std::nullopt};
            list.append(person);
            roles[person.id] = own;
        }
    m_list.clear();
    setList(std::move(list));
    setRoles(std::move(roles));
    if (m_list.isEmpty()) return;
    persist();
    peopleAction(QStringLiteral("люди: переехали на номера - %1").arg(m_list.size()));
}

QString People::label(const Voice& voice, int item) const {
    const std::optional<Person> bound = person(voice, item);
    if (!bound) return voice.name;
    QStringList parts{bound->name};
    if (const auto own = role(bound, Projects::shared().project(item))) {
        parts.append(own->title);
        if (!own->project.isEmpty()) parts.append(own->project);
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" [") + shortID(bound->id) + QLatin1Char(']');
}

void People::add(const QString& title, const QString& project, const Person& to) {
    const QString trimmedTitle = title.trimmed();
    const QString trimmedProject = project.trimmed();
    if (trimmedTitle.isEmpty()) return;
    std::map<QUuid, QList<Role>> roles = m_roles;
    QList<Role>& own = roles[to.id];
    const Role role{trimmedTitle, trimmedProject};
    const QString folded = trimmedProject.toCaseFolded();
    const auto same = std::find_if(own.begin(), own.end(),
                                   [&](const Role& existing) { return existing.project.toCaseFolded() == folded; });
    if (same != own.end())
        *same = role;
    else
        own.append(role);
    setRoles(std::move(roles));
    persist();
    Projects::shared().clearGuesses();
    peopleAction(QStringLiteral("должности: «%1» - %2 в «%3»").arg(to.name, trimmedTitle, trimmedProject));
}

void People::remove(const Role& role, const Person& from) {
    std::map<QUuid, QList<Role>> roles = m_roles;
    if (const auto own = roles.find(from.id); own != roles.end()) {
        own->second.removeAll(role);
        if (own->second.isEmpty()) roles.erase(own);
    }
    setRoles(std::move(roles));
    persist();
    Projects::shared().clearGuesses();
    const QString text = role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project;
    peopleAction(QStringLiteral("должности: убрал «%1» у «%2»").arg(text, from.name));
}

void People::rename(const Person& person, const QString& to) {
    const QString name = to.trimmed();
    if (name.isEmpty() || name == person.name) return;
    if (const auto stored = this->person(person.id); stored && stored->name != name) {
        setPersonName(person.id, name);
        persist();
        peopleAction(QStringLiteral("люди: «%1» теперь «%2» (%3)").arg(stored->name, name, shortID(person.id)));
    }
    Library::shared().restampAll();
    Voiceprints::shared().rename(person.id, person.name, name);
}

Person People::split(const Voice& voice, int item, const Person& from) {
    const Person made{QUuid::createUuid(), from.name, std::nullopt};
    QList<Person> list = m_list;
    list.append(made);
    setList(std::move(list));
    persist();
    Library::shared().setSpeaker(made.id, voice.id, item);
    Voiceprints::shared().move(item, from, made);
    peopleAction(QStringLiteral("люди: отделил голос записи %1 от «%2» (%3) в %4")
               .arg(item)
               .arg(from.name, shortID(from.id), shortID(made.id)));
    return made;
}

void People::merge(const Person& source, const Person& into) {
    if (source.id == into.id) return;
    for (const auto& [item, voice] : Library::shared().clusters(source.id))
        Library::shared().setSpeaker(into.id, voice.id, item);
    std::map<QUuid, QList<Role>> roles = m_roles;
    if (const auto own = roles.find(source.id); own != roles.end()) {
        const QList<Role> moving = own->second;
        for (const Role& role : moving) {
            QList<Role>& target = roles[into.id];
            if (!target.contains(role)) target.append(role);
        }
        roles.erase(source.id);
    }
    QList<Person> list = m_list;
    list.removeIf([&](const Person& person) { return person.id == source.id; });
    setRoles(std::move(roles));
    setList(std::move(list));
    persist();
    Voiceprints::shared().move(source, into);
    SpeakerFaces::shared().inherit(source, into);
    peopleAction(QStringLiteral("люди: «%1» (%2) слит в %3").arg(source.name, shortID(source.id), shortID(into.id)));
}

void People::forget(const Person& person) {
    const auto clusters = Library::shared().clusters(person.id);
    for (const auto& [item, voice] : clusters)
        Library::shared().setSpeaker(std::nullopt, voice.id, item);
    std::map<QUuid, QList<Role>> roles = m_roles;
    roles.erase(person.id);
    QList<Person> list = m_list;
    list.removeIf([&](const Person& existing) { return existing.id == person.id; });
    setRoles(std::move(roles));
    setList(std::move(list));
    persist();
    SpeakerFaces::shared().forget(person);
    Voiceprints::shared().forget(person.id, person.name);
    peopleAction(QStringLiteral("люди: забыл «%1» (%2), голосов в записях - %3")
               .arg(person.name, shortID(person.id))
               .arg(clusters.size()));
}

} // namespace sorvel::proto
