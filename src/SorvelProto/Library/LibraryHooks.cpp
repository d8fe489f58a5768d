#include "SorvelProto/Library/LibraryHooks.h"

#include <memory>
#include <vector>

namespace sorvel::proto {

namespace {

// A task already done: the directory in memory never waits, and a lambda that is itself a
// coroutine would hold its captures only through the function object.
QCoro::Task<std::optional<Person>> ready(std::optional<Person> person) {
    co_return person;
}

} // namespace

QString PersonRole::line(const std::optional<QString>& inProject) const {
    const bool ownProject = inProject && project.toCaseFolded() == inProject->toCaseFolded();
    if (ownProject || project.isEmpty()) return title;
    return title + QStringLiteral(" · ") + project;
}

std::optional<PersonRole> PersonRole::of(const QList<PersonRole>& roles,
                                         const std::optional<QString>& project) {
    if (project && !project->isEmpty()) {
        const QString wanted = project->toCaseFolded();
        for (const PersonRole& role : roles)
            if (role.project.toCaseFolded() == wanted) return role;
        return std::nullopt;
    }
    if (roles.size() == 1) return roles.first();
    return std::nullopt;
}

PeopleDirectory PeopleDirectory::inMemory() {
    auto people = std::make_shared<std::vector<Person>>();
    PeopleDirectory directory;
    directory.person = [people](const QUuid& id) -> std::optional<Person> {
        for (const Person& person : *people)
            if (person.id == id) return person;
        return std::nullopt;
    };
    directory.personNamed = [people](const QString& name) -> std::optional<Person> {
        for (const Person& person : *people)
            if (person.name == name) return person;
        return std::nullopt;
    };
    directory.add = [people](const QString& name) {
        people->push_back({QUuid::createUuid(), name, {}});
        return people->back();
    };
    directory.ensureByVoice = [people](QString name, Voice, int) {
        name = name.trimmed();
        for (const Person& person : *people)
            if (person.name == name) return ready(person);
        people->push_back({QUuid::createUuid(), name, {}});
        return ready(people->back());
    };
    directory.label = [](const Voice& voice, int) { return voice.name; };
    directory.roles = [](const QUuid&) { return QList<PersonRole>(); };
    directory.project = [](int) { return std::optional<QString>(); };
    directory.hidden = [](int, int) { return false; };
    return directory;
}

LibraryHooks& LibraryHooks::shared() {
    static LibraryHooks hooks;
    return hooks;
}

} // namespace sorvel::proto
