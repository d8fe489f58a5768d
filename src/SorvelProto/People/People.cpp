#include "People.h"

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Projects.h"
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

std::optional<QUuid> peopleUuidFrom(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    // Canonical 8-4-4-4-12 text only: braces or other forms are refused.
    if (text.size() != 36) return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

QString peopleText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) throw std::runtime_error(key);
    return QString::fromStdString(it->get<std::string>());
}

PersonRole peopleRoleFrom(const nlohmann::json& value) {
    if (!value.is_object()) throw std::runtime_error("role");
    return {peopleText(value, "title"), peopleText(value, "project")};
}

Person personFrom(const nlohmann::json& entry) {
    if (!entry.is_object()) throw std::runtime_error("person");
    const auto id = entry.contains("id") ? peopleUuidFrom(entry["id"]) : std::nullopt;
    if (!id) throw std::runtime_error("id");
    Person person{*id, peopleText(entry, "name"), std::nullopt};
    if (entry.contains("telemost")) person.telemost = peopleText(entry, "telemost");
    return person;
}

QList<PersonRole> rolesFrom(const nlohmann::json& entries) {
    if (!entries.is_array()) throw std::runtime_error("roles");
    QList<PersonRole> own;
    for (const auto& role : entries)
        own.append(peopleRoleFrom(role));
    return own;
}

struct PeopleRead {
    QList<Person> list;
    std::map<QUuid, QList<PersonRole>> roles;
    QSet<QString> hidden;
    // The file read as written; else what follows is what still read of it.
    bool whole = true;
    int lost = 0;
};

// Each entry of the three lists on its own, so one that does not read costs only itself.
struct PeopleEntries {
    std::vector<nlohmann::json> list, roles, hidden;
    bool whole = true;
    int lost = 0;
};

PeopleEntries wholeEntries(const QByteArray& bytes) {
    PeopleEntries entries;
    const std::optional<nlohmann::json> document = json::tryParse(bytes);
    if (document && document->is_object()) {
        const auto take = [&](const char* key, std::vector<nlohmann::json>& into, bool required) {
            const auto found = document->find(key);
            if (found == document->end()) {
                if (required) entries.whole = false;
                return;
            }
            if (!found->is_array()) {
                entries.whole = false;
                ++entries.lost;
                return;
            }
            into.assign(found->begin(), found->end());
        };
        take("list", entries.list, true);
        take("roles", entries.roles, true);
        take("hidden", entries.hidden, false);
        return entries;
    }
    // Written compact with sorted keys: the hidden keys, the list, the roles, each a list whose
    // entries are found again after damage by how each begins.
    entries.whole = false;
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    struct Part {
        const char* key;
        std::string_view start;
        std::size_t offset;
        std::vector<nlohmann::json>& into;
    };
    const Part parts[] = {{"hidden", ",\"", 1, entries.hidden},
                          {"list", "{\"id\":", 0, entries.list},
                          {"roles", "],\"", 2, entries.roles}};
    std::vector<std::size_t> starts;
    for (const Part& part : parts)
        starts.push_back(StoreSalvage::memberValue(text, part.key));
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        if (starts[i] == std::string_view::npos) continue;
        std::size_t end = text.size();
        for (const std::size_t other : starts)
            if (other != std::string_view::npos && other > starts[i]) end = std::min(end, other);
        const StoreSalvage::Entries found =
            StoreSalvage::arrayEntries(text.substr(0, end), starts[i], parts[i].start, parts[i].offset);
        entries.lost += found.lost;
        for (const std::string_view entry : found.whole) {
            if (auto value = json::tryParse(QByteArrayView(entry.data(), qsizetype(entry.size()))))
                parts[i].into.push_back(std::move(*value));
            else
                ++entries.lost;
        }
    }
    return entries;
}

PeopleRead peopleRead(const QByteArray& bytes) {
    PeopleEntries entries = wholeEntries(bytes);
    PeopleRead read;
    read.whole = entries.whole;
    read.lost = entries.lost;
    const auto lose = [&] {
        read.whole = false;
        ++read.lost;
    };
    for (const auto& entry : entries.list) {
        try {
            read.list.append(personFrom(entry));
        } catch (const std::exception&) {
            lose();
        }
    }
    // An id and its roles side by side; a half pair is lost, and the next pair is looked for
    // from the next id on.
    for (std::size_t i = 0; i < entries.roles.size(); ++i) {
        const auto id = peopleUuidFrom(entries.roles[i]);
        if (!id || i + 1 == entries.roles.size() || peopleUuidFrom(entries.roles[i + 1])) {
            lose();
            continue;
        }
        try {
            read.roles[*id] = rolesFrom(entries.roles[++i]);
        } catch (const std::exception&) {
            lose();
        }
    }
    for (const auto& key : entries.hidden) {
        if (key.is_string())
            read.hidden.insert(QString::fromStdString(key.get<std::string>()));
        else
            lose();
    }
    return read;
}

nlohmann::json peopleRoleJson(const PersonRole& role) {
    return {{"title", role.title.toStdString()}, {"project", role.project.toStdString()}};
}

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
    PeopleRead read = peopleRead(*bytes);
    m_list = std::move(read.list);
    m_roles = std::move(read.roles);
    m_hidden = std::move(read.hidden);
    if (read.whole) return;
    // Nothing migrates over a damaged file: its people are kept as far as they read.
    m_unreadable = true;
    const std::optional<QString> copy = StoreSalvage::keepAside(StoreFile::path(fileName));
    if (!copy) {
        // The people the file held are not lost to a file written over them.
        Trace::write(Trace::Kind::failure, peopleFileTopic + QStringLiteral("файл %1 не читается и не откладывается - не пишу его")
                                                                 .arg(fileName));
        m_readOnly = true;
        return;
    }
    Trace::write(Trace::Kind::failure, peopleFileTopic + QStringLiteral("файл %1 не читается, отложил его как %2 - "
                                                                        "перенёс людей %3, не прочиталось %4")
                                                             .arg(fileName, QFileInfo(*copy).fileName())
                                                             .arg(m_list.size())
                                                             .arg(read.lost));
    persist();
    StoreDamage::tell({QStringLiteral("Список людей был повреждён"), QStringLiteral("людей: %1").arg(m_list.size()),
                       read.lost, *copy});
}

void People::persist() {
    if (m_readOnly) return;
    nlohmann::json list = nlohmann::json::array();
    for (const Person& person : m_list) {
        nlohmann::json entry{{"id", json::uuidText(person.id).toStdString()}, {"name", person.name.toStdString()}};
        if (person.telemost) entry["telemost"] = person.telemost->toStdString();
        list.push_back(std::move(entry));
    }
    nlohmann::json roles = nlohmann::json::array();
    for (const auto& [id, own] : m_roles) {
        nlohmann::json entries = nlohmann::json::array();
        for (const Role& role : own)
            entries.push_back(peopleRoleJson(role));
        roles.push_back(json::uuidText(id).toStdString());
        roles.push_back(std::move(entries));
    }
    nlohmann::json hidden = nlohmann::json::array();
    for (const QString& key : m_hidden)
        hidden.push_back(key.toStdString());
    const nlohmann::json document{{"list", std::move(list)}, {"roles", std::move(roles)}, {"hidden", std::move(hidden)}};
    StoreFile::write(fileName, QByteArray::fromStdString(document.dump()));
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
