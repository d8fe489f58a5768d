#include "SorvelProto/Library/LibraryHooks.h"

#include <memory>
#include <vector>

namespace sorvel::proto {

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
    directory.ensureByVoice = [people](QString name, Voice, int) -> QCoro::Task<std::optional<Person>> {
        name = name.trimmed();
        for (const Person& person : *people)
            if (person.name == name) co_return person;
        people->push_back({QUuid::createUuid(), name, {}});
        co_return people->back();
    };
    directory.label = [](const Voice& voice, int) { return voice.name; };
    return directory;
}

LibraryHooks& LibraryHooks::shared() {
    static LibraryHooks hooks;
    return hooks;
}

} // namespace sorvel::proto
