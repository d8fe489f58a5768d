#pragma once

#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/Voice.h"
#include "SorvelProto/People/VoicesScreen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace sorvel::proto {

class Library;

// People, projects, voice prints and the voice library as the naming views use them: one
// adaptor, so tests can script it. An empty member does nothing and offers nothing.
struct SpeakerNamingPeople {
    using Card = VoicesScreen::Card;
    struct Guess {
        Person person;
        double score = 0;
    };

    // People.ensureByVoice(name:voice:in:): chooses or makes the person and binds the voice.
    std::function<QCoro::Task<std::optional<Person>>(QString name, Voice voice, int item)> ensureByVoice;
    // People.add(title:project:to:)
    std::function<void(const QString& title, const QString& project, const Person& to)> addRole;
    // Projects.project(for:)
    std::function<std::optional<QString>(int item)> project;
    // People.line(of:)
    std::function<QString(const Person&)> line;
    // Voiceprints.guess(item:voiceID:)
    std::function<QCoro::Task<std::optional<Guess>>(int item, int voice)> guess;
    // Voiceprints.learn(item:voiceID:as:), its result ignored.
    std::function<QCoro::Task<>(int item, int voice, Person as)> learn;
    // VoicesScreen.cards(), sorted by display name.
    std::function<QList<Card>()> cards;
    // SpeakerFaces.rename(_:to:): the picture of the old label follows the new name.
    std::function<void(const QString& from, const QString& to)> renamePicture;

    // The people, projects, pictures, voice prints and voice library of the application.
    static SpeakerNamingPeople& shared();
};

// The naming of a record's voice, run by a service that outlives the panel: the binding, the
// role, then the voice print, in one task in that order, so there is one chooser of the person
// and no namesake made twice. Main thread only.
class SpeakerNaming : public QObject {
    Q_OBJECT

public:
    SpeakerNaming(Library& library, SpeakerNamingPeople& people, QObject* parent = nullptr);
    static SpeakerNaming& shared();

    // Names trimmed of white space and line breaks; blank gives nothing.
    static QString trimmed(const QString& text);
    // The panel's commit: false for a blank name (nothing is stored). A chosen person is bound
    // first; the follow-up runs on after the panel has closed.
    bool commit(const Voice& voice, int item, const QString& name, const QString& role, const QString& project,
                const std::optional<Person>& chosen = std::nullopt);
    // Naming one voice from the speaker screens: the picture of the old label moves to the name
    // at once; from the event loop, in one task, the person is chosen or made and bound, the
    // further occurrences are bound to that person, a role with a title is added, and the print
    // is learned from the first occurrence. The task holds only these values.
    struct Naming {
        Voice voice;
        int item = 0;
        QString name;
        QString title;
        // Taken as typed (People.add trims it); no record's project stands in.
        QString project;
        QList<std::pair<int, Voice>> others;
    };
    void nameVoice(Naming naming);

    // Tasks of earlier commits still running.
    [[nodiscard]] int running() const { return m_running; }

Q_SIGNALS:
    void followUpFinished();

private:
    // Counts a task down when it ends, however it ends.
    struct Running {
        QPointer<SpeakerNaming> self;
        ~Running();
    };
    static QCoro::Task<> followUp(QPointer<SpeakerNaming> self, QString name, Voice voice, int item, QString role,
                                  QString project);
    static QCoro::Task<> naming(QPointer<SpeakerNaming> self, Naming naming);

    Library& m_library;
    SpeakerNamingPeople& m_people;
    int m_running = 0;
};

} // namespace sorvel::proto
