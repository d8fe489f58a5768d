/*
 * Links call accounts to people by id, keeps the links in a JSON file, and uses them to name the
 * voices of a recorded item. remember stores a link, and noteHandName derives one from a voice
 * named by hand; name later turns the links back into speakers. They share one map, read from disk
 * on first use and written back whole after a change.
 */
#include "Calls/CallSpeakers.h"

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "People/People.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace sorvel::proto::CallSpeakers {
namespace {

// An empty optional means the file has not been read, while an empty map means it was read and
// gave no links, so a missing file is not tried again at each lookup.
std::optional<std::map<QString, QUuid>>& loaded() {
    static std::optional<std::map<QString, QUuid>> map;
    return map;
}

std::map<QString, QUuid> readPassports() {
    AtomicFile::sweep(passportsPath());
    QFile file(passportsPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const nlohmann::json saved = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (saved.is_discarded() || !saved.is_object()) return {};
    std::map<QString, QUuid> map;
    for (const auto& [account, value] : saved.items()) {
        // One bad entry rejects the whole file: nine good ids and one unreadable id load as an
        // empty map, not as nine links.
        if (!value.is_string()) return {};
        const QUuid id = QUuid::fromString(QString::fromStdString(value.get<std::string>()));
        if (id.isNull()) return {};
        map[QString::fromStdString(account)] = id;
    }
    return map;
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void persist() {
    nlohmann::json saved = nlohmann::json::object();
    for (const auto& [account, id] : passports()) saved[account.toStdString()] = uuidText(id).toStdString();
    QDir().mkpath(QFileInfo(passportsPath()).absolutePath());
    try {
        AtomicFile::write(passportsPath(), QByteArray::fromStdString(saved.dump()));
    } catch (const std::exception&) {
        // The passport stays known in memory until the application quits.
    }
}

} // namespace

QString passportsPath() {
    const QString moved = qEnvironmentVariable("SORVEL_CALLS_PEOPLE");
    if (!moved.isEmpty()) return moved;
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-call-people.json");
}

const std::map<QString, QUuid>& passports() {
    if (!loaded()) loaded() = readPassports();
    return *loaded();
}

void forgetPassports() {
    loaded().reset();
}

void remember(const QString& account, const QUuid& person) {
    People::shared().setTelemost(account, person);
    // Fills the map if needed, because the next line dereferences the optional.
    passports();
    auto& map = *loaded();
    // A link that is already known ends here, so repeating it neither rewrites the file nor adds a
    // journal line.
    if (const auto found = map.find(account); found != map.end() && found->second == person) return;
    map[account] = person;
    persist();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("созвон: номер ") + plain(account) + QStringLiteral(" - это ") + uuidText(person).left(6));
}

QCoro::Task<> noteHandName(Library& library, int item, int voice, QUuid person) {
    auto finding = meeting(library, item);
    const std::optional<CallLog::Meeting> found = co_await std::move(finding);
    if (!found) co_return;
    const QList<CallLog::Peer> guests = found->guests();
    // With one guest the named voice can be tied to that guest's account; with two it could belong
    // to either.
    if (guests.size() != 1) co_return;
    if (!guests.first().uid || voice == Voice::meID) co_return;
    remember(*guests.first().uid, person);
}

QStringList name(Library& library, int item, const std::map<int, QString>& host, const QSet<QString>& byAccount,
                 const std::map<int, Voice>& voices, const QSet<int>& merged) {
    QStringList named;
    for (const auto& [voice, key] : host) {
        if (byAccount.isEmpty() || !byAccount.contains(key)) continue;
        if (voice == Voice::meID || merged.contains(voice)) continue;
        const auto passport = passports().find(key);
        if (passport == passports().end()) continue;
        const std::optional<Person> person = People::shared().person(passport->second);
        if (!person) continue;
        // A voice that already has this person is skipped, so the returned names cover only
        // assignments made in this call.
        if (library.speakerPerson(voice, item) == person->id) continue;
        if (!voices.contains(voice)) continue;
        library.setSpeaker(person->id, voice, item);
        named.append(person->name);
    }
    return named;
}

} // namespace sorvel::proto::CallSpeakers
