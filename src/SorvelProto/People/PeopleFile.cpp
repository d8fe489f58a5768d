#include "People/PeopleFile.h"

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/StoreSalvage.h"

#include <cctype>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace sorvel::proto::PeopleFile {
namespace {

// A person's id as the file writes it, and a list of roles after it: where the next pair begins.
bool beginsRolesPair(std::string_view bytes, std::size_t at) {
    const std::string_view head = bytes.substr(at, 40);
    if (head.size() < 40 || head[0] != '"' || head[37] != '"' || head[38] != ',' || head[39] != '[') return false;
    for (std::size_t n = 1; n < 37; ++n) {
        const char c = head[n];
        const bool dash = n == 9 || n == 14 || n == 19 || n == 24;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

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

// Each entry of the three lists on its own, so one that does not read costs only itself.
struct PeopleEntries {
    std::vector<nlohmann::json> list, roles, hidden;
    bool whole = true;
    int lost = 0;
    // After damage: for each of the roles' entries how many of them were lost before it, and in
    // all, so that a pair is counted lost once however much of it the damage took.
    std::vector<int> rolesLostBefore;
    int rolesLost = 0;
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
        StoreSalvage::Mark mark;
        std::vector<nlohmann::json>& into;
    };
    const Part parts[] = {{"hidden", {",\"", 1, &StoreSalvage::beginsText}, entries.hidden},
                          {"list", {"{\"id\":", 0}, entries.list},
                          // After a list of roles, the next person's id: a text that ends in "],"
                          // (a title «Отдел [2],») holds the same bytes, never an id after them.
                          {"roles", {"],\"", 2, &beginsRolesPair}, entries.roles}};
    std::vector<std::size_t> starts;
    for (const Part& part : parts)
        starts.push_back(StoreSalvage::memberValue(text, part.key));
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        if (starts[i] == std::string_view::npos) continue;
        std::size_t end = text.size();
        for (const std::size_t other : starts)
            if (other != std::string_view::npos && other > starts[i]) end = std::min(end, other);
        const StoreSalvage::Entries found =
            StoreSalvage::arrayEntries(text.substr(0, end), starts[i], parts[i].mark);
        entries.lost += found.lost;
        const bool roles = &parts[i].into == &entries.roles;
        int unparsed = 0;
        for (std::size_t n = 0; n < found.whole.size(); ++n) {
            const std::string_view entry = found.whole[n];
            if (auto value = json::tryParse(QByteArrayView(entry.data(), qsizetype(entry.size())))) {
                parts[i].into.push_back(std::move(*value));
                if (roles) entries.rolesLostBefore.push_back(found.lostBefore[n] + unparsed);
            } else {
                ++entries.lost;
                ++unparsed;
            }
        }
        if (roles) entries.rolesLost = found.lost + unparsed;
    }
    return entries;
}

} // namespace

Read read(const QByteArray& bytes) {
    PeopleEntries entries = wholeEntries(bytes);
    Read read;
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
    // from the next id on. The half the damage took was counted lost already: the pair is one loss.
    const auto lostBetween = [&](std::size_t i) {
        if (entries.rolesLostBefore.empty()) return false;
        const int before = i == 0 ? 0 : entries.rolesLostBefore[i - 1];
        const int at = i < entries.rolesLostBefore.size() ? entries.rolesLostBefore[i] : entries.rolesLost;
        return at > before;
    };
    for (std::size_t i = 0; i < entries.roles.size(); ++i) {
        const auto id = peopleUuidFrom(entries.roles[i]);
        if (!id || i + 1 == entries.roles.size() || peopleUuidFrom(entries.roles[i + 1])) {
            // An id whose roles were lost after it, or roles whose id was lost before them.
            const bool counted = id ? lostBetween(i + 1) : entries.roles[i].is_array() && lostBetween(i);
            if (counted)
                read.whole = false;
            else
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

QByteArray encode(const QList<Person>& people, const std::map<QUuid, QList<PersonRole>>& roles,
                  const QSet<QString>& hidden) {
    nlohmann::json list = nlohmann::json::array();
    for (const Person& person : people) {
        nlohmann::json entry{{"id", json::uuidText(person.id).toStdString()}, {"name", person.name.toStdString()}};
        if (person.telemost) entry["telemost"] = person.telemost->toStdString();
        list.push_back(std::move(entry));
    }
    nlohmann::json pairs = nlohmann::json::array();
    for (const auto& [id, own] : roles) {
        nlohmann::json entries = nlohmann::json::array();
        for (const PersonRole& role : own)
            entries.push_back({{"title", role.title.toStdString()}, {"project", role.project.toStdString()}});
        pairs.push_back(json::uuidText(id).toStdString());
        pairs.push_back(std::move(entries));
    }
    nlohmann::json keys = nlohmann::json::array();
    for (const QString& key : hidden)
        keys.push_back(key.toStdString());
    const nlohmann::json document{{"list", std::move(list)}, {"roles", std::move(pairs)}, {"hidden", std::move(keys)}};
    return QByteArray::fromStdString(document.dump());
}


} // namespace sorvel::proto::PeopleFile
