#include "SpeakerAuto.h"

#include "Journal/Trace.h"
#include "JournalNumber.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "PeopleHooks.h"
#include "Playback/Playback.h"
#include "People/Voiceprints.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

QCoro::Task<QStringList> SpeakerAuto::autoName(int item) {
    struct Candidate {
        Voice voice;
        Person person;
        double score = 0;
    };
    const QList<Turn> turns = Library::shared().turns(item);
    QSet<int> examined;
    std::vector<Candidate> candidates;
    for (const Turn& turn : turns) {
        if (Library::shared().speakerTable(item).contains(turn.voice.id)) continue;
        if (examined.contains(turn.voice.id)) continue;
        examined.insert(turn.voice.id);
        auto guessing = Voiceprints::shared().guess(item, turn.voice.id);
        const std::optional<Voiceprints::Match> match = co_await std::move(guessing);
        if (match && match->score >= Voiceprints::sureScore) candidates.push_back({turn.voice, match->person, match->score});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    QStringList names;
    for (const Candidate& candidate : candidates) {
        if (bind(item, candidate.voice, candidate.person)) {
            Trace::write(Trace::Kind::state, QStringLiteral("голоса: «%1» уже есть в этой записи - слил с ним ещё один "
                                                            "голос, сходство %2")
                                                 .arg(candidate.person.name, journalNumber(candidate.score)));
            continue;
        }
        names.append(candidate.person.name);
        Trace::write(Trace::Kind::action, QStringLiteral("голоса: назвал сам - «%1», сходство %2")
                                              .arg(candidate.person.name, journalNumber(candidate.score)));
    }
    co_return names;
}

bool SpeakerAuto::bind(int item, const Voice& voice, const Person& person) {
    Library& library = Library::shared();
    const Library::SpeakerTable table = library.speakerTable(item);
    for (const Turn& turn : library.turns(item)) {
        if (turn.voice.id == voice.id) continue;
        const auto bound = table.find(turn.voice.id);
        if (bound == table.end() || bound->second != person.id) continue;
        library.merge(voice, turn.voice, item);
        return true;
    }
    library.setSpeaker(person.id, voice.id, item);
    return false;
}

QCoro::Task<> SpeakerAuto::pass(int item, QString title, bool tell) {
    const PeopleHooks& hooks = PeopleHooks::shared();
    QStringList lines;
    if (hooks.callLayout) {
        auto laying = hooks.callLayout(item);
        if (const std::optional<QString> line = co_await std::move(laying)) lines.append(*line);
    }
    auto naming = autoName(item);
    const QStringList names = co_await std::move(naming);
    if (!names.isEmpty()) lines.append(QStringLiteral("узнал: ") + names.join(QStringLiteral(", ")));
    if (lines.isEmpty() || !tell) co_return;
    if (const auto& post = PeopleHooks::shared().postGuest)
        post(QStringLiteral("Спикеры: ") + Title::shortTitle(title), lines.join(QStringLiteral(" · ")));
}

std::optional<QString> SpeakerHeal::nameInRecord(int item, double at) {
    const QList<Turn> turns = Library::shared().turns(item);
    const Turn* nearest = nullptr;
    double distance = 0;
    for (const Turn& turn : turns) {
        const double away = std::abs(Playback::secondsIfKnown(turn.time).value_or(0) - at);
        if (!nearest || away < distance) {
            nearest = &turn;
            distance = away;
        }
    }
    if (!nearest || distance > 2.0) return std::nullopt;
    return nearest->voice.name;
}

} // namespace sorvel::proto
