/*
 * Walks the library's records and sorts their voices into two lists: cards for known people and
 * for names that belong to no known person, and voices still under an automatic label. cards() and
 * unnamedVoices() answer from one shared cache, which runs walkCards() or walkUnnamedVoices()
 * again once its key has moved. Other functions take a finished card, print or collection state
 * and turn it into a sort order or a Russian caption. A returned list is a snapshot, so meetings()
 * and source() look records up afresh and allow for one that is gone.
 */
#include "VoicesScreen.h"

#include "Library/Library.h"
#include "Library/Plural.h"
#include "Library/Title.h"
#include "People.h"
#include "Playback/Playback.h"
#include "SpeakerRoster.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <map>

namespace sorvel::proto {

namespace {

// The cards and unnamed voices of the last walk, valid while the library's transcript revision
// and the count of changes of records, people, hidden voices and prints are what they were.
struct VoicesCache {
    bool watching = false;
    quint64 changes = 0;
    // An empty key equals no real key, so the first call walks. Each list has its own key because
    // the two are asked for separately, and one may be current while the other is stale.
    std::optional<std::pair<int, quint64>> cardsKey;
    std::optional<std::pair<int, quint64>> unnamedKey;
    QList<VoicesScreen::Card> cards;
    QList<VoicesScreen::UnnamedVoice> unnamed;

    void watch() {
        // A second round of connections would raise the counter twice for one signal.
        if (watching) return;
        watching = true;
        // The lambda holds this, so the cache must keep its address; voicesCache() keeps it as a
        // static.
        const auto bump = [this] { ++changes; };
        Library& library = Library::shared();
        QObject::connect(&library, &Library::recordInserted, &library, bump);
        QObject::connect(&library, &Library::recordRemoved, &library, bump);
        QObject::connect(&library, &Library::recordChanged, &library, bump);
        QObject::connect(&library, &Library::recordedReset, &library, bump);
        QObject::connect(&library, &Library::introductionHiddenChanged, &library, bump);
        QObject::connect(&library, &Library::demoRevisionChanged, &library, bump);
        People& people = People::shared();
        QObject::connect(&people, &People::listChanged, &people, bump);
        QObject::connect(&people, &People::hiddenChanged, &people, bump);
        Voiceprints& prints = Voiceprints::shared();
        QObject::connect(&prints, &Voiceprints::printsChanged, &prints, bump);
    }
    // Connects before it reads the counter, so changes after the first walk are counted. A walk
    // that starts to read a further source needs that source's signal in watch(), or its list goes
    // stale.
    std::pair<int, quint64> key() {
        watch();
        return {Library::shared().transcriptRevision(), changes};
    }
};

VoicesCache& voicesCache() {
    static VoicesCache cache;
    return cache;
}

// One voice's tally within one record: its last voice value, its turns and its sample turn.
struct VoiceTally {
    Voice voice;
    int turns = 0;
    int mostWords = 0;
    double at = 0;

    // The sample is the start of the turn with the most words, and the strict comparison keeps the
    // earliest of equals: turns of 3, 7 and 7 words leave the second turn's time in at. A time
    // that cannot be read gives 0, as does a voice whose turns hold no words.
    void count(const Turn& turn) {
        voice = turn.voice;
        ++turns;
        const int n = VoicesScreen::words(turn.text);
        if (n > mostWords) {
            mostWords = n;
            at = Playback::secondsIfKnown(turn.time).value_or(0);
        }
    }
};

// Tallies in the order their voices were first met.
struct RecordTallies {
    QList<VoiceTally> tallies;
    QHash<int, qsizetype> index;

    // The reference points into the list and holds until the next append, so it has to be used at
    // once.
    VoiceTally& of(int voice) {
        const auto found = index.constFind(voice);
        if (found != index.constEnd()) return tallies[*found];
        // The size before the append is the place the new tally gets.
        index.insert(voice, tallies.size());
        tallies.append(VoiceTally{});
        return tallies.last();
    }
};

// Names that differ only in letter case share a key, both when walkCards() merges voices and in a
// name card's id.
QString cardKey(const QString& text) {
    return text.toLower();
}

} // namespace

QString VoicesScreen::Card::id() const {
    if (person) return person->id.toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("имя:") + cardKey(voiceName);
}

QString VoicesScreen::Card::displayName() const {
    return person ? person->name : voiceName;
}

QString VoicesScreen::UnnamedVoice::key() const {
    return People::voiceKey(item.id, voice.id);
}

int VoicesScreen::words(const QString& text) {
    int count = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // The loop goes one step past the last character so that the end closes a word as a space
    // does. For "a  b", with two spaces, the steps at 1 and 4 count a word, while at 2 the piece
    // is empty and is passed over.
    for (qsizetype i = 0; i <= size; ++i)
        if (i == size || text.at(i) == QLatin1Char(' ')) {
            if (i > start) ++count;
            start = i + 1;
        }
    return count;
}

bool VoicesScreen::namedBefore(const QString& a, const QString& b) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) < 0;
}

QList<VoicesScreen::Card> VoicesScreen::walkCards() {
    const Library& library = Library::shared();
    const People& people = People::shared();
    const std::vector<Voiceprints::Print>& prints = Voiceprints::shared().prints();

    QList<Card> persons;
    for (const Person& person : people.list()) {
        Card card;
        card.person = person;
        // A print bound to a person is matched by id alone, so a namesake cannot take it. A print
        // without a person is matched by its exact name, letter case included.
        const auto print = std::find_if(prints.begin(), prints.end(), [&](const Voiceprints::Print& print) {
            return print.person ? *print.person == person.id : print.name == person.name;
        });
        if (print != prints.end()) card.print = *print;
        // A person's card keeps no targets and no turns, since the walk below skips voices bound
        // to a person.
        persons.append(std::move(card));
    }

    // The user's own voice is the person of its name wherever a record's table leaves it
    // unbound (the introduction's, which no table holds): never a second card of that name.
    const bool ownerKnown = people.person(Voice::me().name).has_value();
    QList<Card> named;
    QHash<QString, qsizetype> byName;
    for (const Item& record : library.items()) {
        const Library::SpeakerTable table = library.speakerTable(record.id);
        // Remembers the answer for each voice, as the same id comes back turn after turn. It
        // starts anew with each record because the speaker table belongs to one record.
        QHash<int, bool> bound;
        const auto isBound = [&](int voice) {
            const auto known = bound.constFind(voice);
            if (known != bound.constEnd()) return *known;
            // An entry in the table decides alone, even for the user's own voice: if People does
            // not know its person, the voice is unbound and goes to a name card.
            const auto entry = table.find(voice);
            const bool result = entry != table.end() ? people.person(entry->second).has_value()
                                                     : voice == Voice::meID && ownerKnown;
            bound.insert(voice, result);
            return result;
        };
        RecordTallies own;
        for (const Turn& turn : library.turns(record.id)) {
            if (Voiceprints::isAuto(turn.voice.name) || isBound(turn.voice.id)) continue;
            own.of(turn.voice.id).count(turn);
        }
        // Voices of one name merge across records and within one. "Анна" with 3 turns in one
        // record and "анна" with 2 in a later one make one card, named "Анна", with two targets
        // and 5 turns.
        for (const VoiceTally& tally : own.tallies) {
            const QString key = cardKey(tally.voice.name);
            auto found = byName.constFind(key);
            if (found == byName.constEnd()) {
                Card card;
                card.voiceName = tally.voice.name;
                // Stores an index rather than a reference, since the list may move its cards as it
                // grows.
                found = byName.insert(key, named.size());
                named.append(std::move(card));
            }
            Card& card = named[*found];
            // Must come before the append: an empty target list marks the first target, and the
            // sample moment has to belong to targets.first().
            if (card.targets.isEmpty()) card.at = tally.at;
            card.targets.append({record.id, tally.voice});
            card.turns += tally.turns;
        }
    }

    QList<Card> all = std::move(persons);
    all += named;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // People stand before name cards in the list, so the stable sort keeps a person first when
    // names compare equal. The collator is set up as in namedBefore(), and the two must stay alike
    // to give one order.
    std::stable_sort(all.begin(), all.end(), [&](const Card& a, const Card& b) {
        return collator.compare(a.displayName(), b.displayName()) < 0;
    });
    return all;
}

QList<VoicesScreen::UnnamedVoice> VoicesScreen::walkUnnamedVoices() {
    const Library& library = Library::shared();
    const QSet<QString>& hidden = People::shared().hidden();
    QList<UnnamedVoice> voices;
    for (const Item& record : library.items()) {
        if (record.kind != ItemKind::recording && record.kind != ItemKind::link) continue;
        RecordTallies own;
        for (const Turn& turn : library.turns(record.id))
            if (Voiceprints::isAuto(turn.voice.name)) own.of(turn.voice.id).count(turn);
        // Hidden voices are dropped after the tally, under the same key that UnnamedVoice::key()
        // returns.
        for (const VoiceTally& tally : own.tallies) {
            if (hidden.contains(People::voiceKey(record.id, tally.voice.id))) continue;
            voices.append({record, tally.voice, tally.turns, tally.at});
        }
    }
    std::stable_sort(voices.begin(), voices.end(),
                     [](const UnnamedVoice& a, const UnnamedVoice& b) { return a.turns > b.turns; });
    return voices;
}

QList<VoicesScreen::Card> VoicesScreen::cards() {
    VoicesCache& cache = voicesCache();
    // The key is read before the walk. A change signalled during the walk then leaves the stored
    // key behind, and the next call walks again.
    const auto key = cache.key();
    if (cache.cardsKey != key) {
        cache.cards = walkCards();
        cache.cardsKey = key;
    }
    return cache.cards;
}

QList<VoicesScreen::UnnamedVoice> VoicesScreen::unnamedVoices() {
    VoicesCache& cache = voicesCache();
    const auto key = cache.key();
    if (cache.unnamedKey != key) {
        cache.unnamed = walkUnnamedVoices();
        cache.unnamedKey = key;
    }
    return cache.unnamed;
}

VoicesScreen::Meetings VoicesScreen::meetings(const Card& card) {
    const Library& library = Library::shared();
    QSet<int> records;
    // A person's card has no targets, so its records come from the library's clusters, while a
    // name card lists its own. The set counts a record once even if several of its voices match.
    if (card.person)
        for (const auto& [item, voice] : library.clusters(card.person->id))
            records.insert(item);
    else
        for (const auto& [item, voice] : card.targets)
            records.insert(item);
    Meetings result;
    result.count = int(records.size());
    QSet<int> seen;
    for (const Item& record : library.items()) {
        if (!records.contains(record.id) || seen.contains(record.id)) continue;
        seen.insert(record.id);
        // An id that is not among the items still counts but gives no date, so count can be above
        // zero while last is empty.
        if (!result.last || record.date > *result.last) result.last = record.date;
    }
    return result;
}

bool VoicesScreen::fresher(const Card& a, const Card& b) {
    // An absent date stands for the distant past.
    const std::optional<QDateTime> first = meetings(a).last;
    const std::optional<QDateTime> second = meetings(b).last;
    // Takes equal dates and two missing ones. Past this line at most one date is missing, and the
    // card that has one goes ahead.
    if (first == second) return namedBefore(a.displayName(), b.displayName());
    if (!first || !second) return first.has_value();
    return *first > *second;
}

QString VoicesScreen::source(const Card& card) {
    if (card.print) return source(*card.print);
    const QString unknown = QStringLiteral("Голос ещё не запомнен");
    // A person without a print ends here.
    if (card.targets.isEmpty()) return unknown;
    const std::optional<Item> first = Library::shared().item(card.targets.first().first);
    if (!first) return unknown;
    QSet<int> records;
    for (const auto& [item, voice] : card.targets)
        records.insert(item);
    // Records are counted, not voices: targets in records 7, 7 and 9 read as two records, while a
    // single record is named by its title.
    const QString place = records.size() == 1
                              ? QStringLiteral("В записи «") + Title::shortTitle(first->title) + QStringLiteral("»")
                              : QStringLiteral("В %1 записях").arg(records.size());
    return place + QStringLiteral(" · %1 ").arg(card.turns) +
           plural(card.turns, QStringLiteral("реплика"), QStringLiteral("реплики"), QStringLiteral("реплик")) +
           QStringLiteral(" · голос ещё не запомнен");
}

QString VoicesScreen::source(const Voiceprints::Print& print) {
    // Stays as the title when no record has the print's id, so the caption still shows the print's
    // day.
    QString title = QStringLiteral("запись удалена");
    for (const Item& record : Library::shared().items())
        if (record.id == print.fromItem) {
            title = record.title;
            break;
        }
    return QStringLiteral("Из «") + Title::shortTitle(title) + QStringLiteral("» · ") +
           SpeakerRoster::day(print.updated);
}

QString VoicesScreen::readiness(const Voiceprints::Collected& collected) {
    if (collected.ready) return QStringLiteral("Голос собран - дальше узнаю сам");
    // Comes before the seconds: with one record or none the caption asks for a second one, however
    // long the voice has been heard.
    if (collected.records <= 1) return QStringLiteral("Голос собираю: нужна вторая запись с этим человеком");
    // Rounded once so that the number and its plural form agree; 12.5 shows as 13.
    const auto seconds = qint64(std::round(collected.seconds));
    return QStringLiteral("Голос собираю: %1 ").arg(seconds) +
           plural(seconds, QStringLiteral("секунда"), QStringLiteral("секунды"), QStringLiteral("секунд")) +
           QStringLiteral(" из 30");
}

} // namespace sorvel::proto
