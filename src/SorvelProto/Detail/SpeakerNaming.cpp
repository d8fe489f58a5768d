#include "SpeakerNaming.h"

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>

namespace sorvel::proto {

SpeakerNamingPeople& SpeakerNamingPeople::shared() {
    static SpeakerNamingPeople people = [] {
        SpeakerNamingPeople made;
        // Read through the library's hooks at each call, so whoever fills them later serves.
        made.ensureByVoice = [](QString name, Voice voice, int item) -> QCoro::Task<std::optional<Person>> {
            const auto& ensure = LibraryHooks::shared().people.ensureByVoice;
            if (!ensure) co_return std::nullopt;
            auto choosing = ensure(std::move(name), std::move(voice), item);
            co_return co_await choosing;
        };
        made.project = [](int item) -> std::optional<QString> {
            const auto& project = LibraryHooks::shared().people.project;
            return project ? project(item) : std::nullopt;
        };
        made.line = [](const Person& person) {
            const auto& roles = LibraryHooks::shared().people.roles;
            QStringList parts{person.name};
            if (roles)
                for (const PersonRole& role : roles(person.id))
                    parts.append(role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project);
            return parts.join(QStringLiteral(" · "));
        };
        return made;
    }();
    return people;
}

SpeakerNaming::SpeakerNaming(Library& library, SpeakerNamingPeople& people, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_people(people) {}

SpeakerNaming& SpeakerNaming::shared() {
    static SpeakerNaming* instance = new SpeakerNaming(Library::shared(), SpeakerNamingPeople::shared());
    return *instance;
}

QString SpeakerNaming::trimmed(const QString& text) {
    return text.trimmed();
}

bool SpeakerNaming::commit(const Voice& voice, int item, const QString& name, const QString& role,
                           const QString& project, const std::optional<Person>& chosen) {
    const QString named = trimmed(name);
    if (named.isEmpty()) return false;
    if (chosen) m_library.setSpeaker(chosen->id, voice.id, item);
    // A record whose transcript is built in (the introduction) keeps its names in memory.
    if (!m_library.storedTurns(item)) SpeakerNames::shared().assign(named, voice);
    ++m_running;
    async::detach(followUp(QPointer<SpeakerNaming>(this), named, voice, item, trimmed(role), trimmed(project)),
                  QStringLiteral("спикер: назначение"));
    Sound::mark.tap();
    return true;
}

QCoro::Task<> SpeakerNaming::followUp(QPointer<SpeakerNaming> self, QString name, Voice voice, int item, QString role,
                                      QString project) {
    struct Done {
        QPointer<SpeakerNaming> self;
        ~Done() {
            if (!self) return;
            --self->m_running;
            Q_EMIT self->followUpFinished();
        }
    } done{self};
    if (!self || !self->m_people.ensureByVoice) co_return;
    auto choosing = self->m_people.ensureByVoice(name, voice, item);
    const std::optional<Person> person = co_await choosing;
    if (!self || !person) co_return;
    if (!role.isEmpty() && self->m_people.addRole) {
        const QString inProject =
            !project.isEmpty() ? project
                               : (self->m_people.project ? self->m_people.project(item).value_or(QString()) : QString());
        self->m_people.addRole(role, inProject, *person);
    }
    if (self->m_people.learn) {
        auto learning = self->m_people.learn(item, voice.id, *person);
        co_await learning;
    }
}

} // namespace sorvel::proto
