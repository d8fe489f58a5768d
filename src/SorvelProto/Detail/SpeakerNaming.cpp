/*
 * Gives a record's voice a name and carries out what follows from it. commit() and nameVoice() do
 * the immediate part, then leave the rest to a coroutine that gets the person, adds a role and
 * learns the voice print. The outside services come in through SpeakerNamingPeople, whose
 * functions may be empty and are tested before use here. m_running is raised before a task starts
 * and lowered by the Running guard inside it.
 */
#include "SpeakerNaming.h"

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>
#include <QTimer>

namespace sorvel::proto {

SpeakerNamingPeople& SpeakerNamingPeople::shared() {
    // Built once, on first use, by the lambda called at the end of this statement.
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
        made.line = [](const Person& person) { return People::shared().line(person); };
        made.addRole = [](const QString& title, const QString& project, const Person& to) {
            People::shared().add(title, project, to);
        };
        made.guess = [](int item, int voice) -> QCoro::Task<std::optional<Guess>> {
            auto guessing = Voiceprints::shared().guess(item, voice);
            // No match passes through as no guess; otherwise the match is repacked so that callers
            // don't depend on the Voiceprints type.
            const std::optional<Voiceprints::Match> match = co_await std::move(guessing);
            if (!match) co_return std::nullopt;
            co_return Guess{match->person, match->score};
        };
        made.learn = [](int item, int voice, Person as) -> QCoro::Task<> {
            auto learning = Voiceprints::shared().learn(item, voice, std::move(as));
            co_await std::move(learning);
        };
        made.cards = [] { return VoicesScreen::cards(); };
        made.renamePicture = [](const QString& from, const QString& to) { SpeakerFaces::shared().rename(from, to); };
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

// True means the name was accepted, not that the follow-up has succeeded; that part reports its
// end through followUpFinished(). The chosen person is bound before the task is created, because a
// QCoro task starts running at once.
bool SpeakerNaming::commit(const Voice& voice, int item, const QString& name, const QString& role,
                           const QString& project, const std::optional<Person>& chosen) {
    const QString named = trimmed(name);
    if (named.isEmpty()) return false;
    if (chosen) m_library.setSpeaker(chosen->id, voice.id, item);
    // A record whose transcript is built in (the introduction) keeps its names in memory.
    if (!m_library.storedTurns(item)) SpeakerNames::shared().assign(named, voice);
    // Raised before the task exists: one that ends without suspending lowers the count during the
    // next call, which would otherwise take it below zero.
    ++m_running;
    async::detach(followUp(QPointer<SpeakerNaming>(this), named, voice, item, trimmed(role), trimmed(project)),
                  QStringLiteral("спикер: назначение"));
    Sound::mark.tap();
    return true;
}

// Runs on each way out of the coroutine, including an exception. The count drops before the
// signal, so a listener reads the new value from running(). The guard must not be copied, since
// the copy would count down again.
SpeakerNaming::Running::~Running() {
    if (!self) return;
    --self->m_running;
    Q_EMIT self->followUpFinished();
}

void SpeakerNaming::nameVoice(Naming naming) {
    naming.name = trimmed(naming.name);
    naming.title = trimmed(naming.title);
    if (naming.name.isEmpty()) return;
    // Needs the voice's old label, which is still in naming.voice.name, to find the picture to
    // move.
    if (m_people.renamePicture) m_people.renamePicture(naming.voice.name, naming.name);
    if (!m_library.storedTurns(naming.item)) SpeakerNames::shared().assign(naming.name, naming.voice);
    ++m_running;
    // Started from the event loop, so the caller's own synchronous steps come first.
    QTimer::singleShot(0, this, [this, naming = std::move(naming)] {
        async::detach(SpeakerNaming::naming(QPointer<SpeakerNaming>(this), naming), QStringLiteral("спикер: имя"));
    });
}

// Static and given values, so nothing but the QPointer leads back to the service, which may go
// away during a wait.
QCoro::Task<> SpeakerNaming::naming(QPointer<SpeakerNaming> self, Naming naming) {
    // Declared before the first co_return, so that the early exits count down too.
    const Running running{self};
    if (!self || !self->m_people.ensureByVoice) co_return;
    auto choosing = self->m_people.ensureByVoice(naming.name, naming.voice, naming.item);
    const std::optional<Person> person = co_await std::move(choosing);
    // Without a person nothing more is done: the other occurrences stay as they were, and no role
    // or print is added.
    if (!self || !person) co_return;
    // The other occurrences take the id already found, so ensureByVoice runs once and can't settle
    // on different people for them.
    for (const auto& [item, voice] : naming.others)
        self->m_library.setSpeaker(person->id, voice.id, item);
    if (!naming.title.isEmpty() && self->m_people.addRole) self->m_people.addRole(naming.title, naming.project, *person);
    if (self->m_people.learn) {
        auto learning = self->m_people.learn(naming.item, naming.voice.id, *person);
        co_await std::move(learning);
    }
}

// Parameters are taken by value because they are used after suspension, when the caller's strings
// may be gone.
QCoro::Task<> SpeakerNaming::followUp(QPointer<SpeakerNaming> self, QString name, Voice voice, int item, QString role,
                                      QString project) {
    const Running running{self};
    if (!self || !self->m_people.ensureByVoice) co_return;
    auto choosing = self->m_people.ensureByVoice(name, voice, item);
    const std::optional<Person> person = co_await choosing;
    if (!self || !person) co_return;
    if (!role.isEmpty() && self->m_people.addRole) {
        // A typed project wins; otherwise the record's own project is used, and with neither the
        // role is added with an empty one.
        const QString inProject =
            !project.isEmpty() ? project
                               : (self->m_people.project ? self->m_people.project(item).value_or(QString()) : QString());
        self->m_people.addRole(role, inProject, *person);
    }
    // Comes last and touches no member after its wait, so the service isn't checked again; the
    // guard makes its own check.
    if (self->m_people.learn) {
        auto learning = self->m_people.learn(item, voice.id, *person);
        co_await learning;
    }
}

} // namespace sorvel::proto
