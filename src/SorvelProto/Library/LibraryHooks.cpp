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
    return directory;
}

LibraryHooks& LibraryHooks::shared() {
    static LibraryHooks hooks;
    return hooks;
}

} // namespace sorvel::proto
