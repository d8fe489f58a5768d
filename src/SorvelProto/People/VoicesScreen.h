#pragma once

#include "Library/Item.h"
#include "Library/LibraryHooks.h"
#include "Library/Voice.h"
#include "People/Voiceprints.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace sorvel::proto::VoicesScreen {

// One entry of the voice library: a known person with their print, or a name that voices carry
// in records without a person, with those voices.
struct Card {
    std::optional<Person> person;
    std::optional<Voiceprints::Print> print;
    // Every voice that carries the card's name, in the order met.
    QList<std::pair<int, Voice>> targets;
    // The name as first met, for a name card.
    QString voiceName;
    int turns = 0;
    // The first target's sample moment in its record.
    double at = 0;

    // The person's id upper-cased, or "имя:" and the lower-cased name.
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString displayName() const;
};

// One voice of one record that still carries an automatic label.
struct UnnamedVoice {
    Item item;
    Voice voice;
    int turns = 0;
    // The voice's sample moment in its record; 0 without a sample turn.
    double at = 0;

    // "<record id>:<voice id>"
    [[nodiscard]] QString key() const;
};

struct Meetings {
    int count = 0;
    std::optional<QDateTime> last;
    friend bool operator==(const Meetings&, const Meetings&) = default;
};

// Persons in list order, then the names voices carry without a person, sorted by display name
// (current locale, case-insensitive, stable). Answered from a cache while nothing it reads changed.
QList<Card> cards();
// Automatically named voices of recordings and links that are not hidden, most turns first.
QList<UnnamedVoice> unnamedVoices();
// The same walks without the cache.
QList<Card> walkCards();
QList<UnnamedVoice> walkUnnamedVoices();

Meetings meetings(const Card& card);
// Most recently heard first; never heard last, in name order.
bool fresher(const Card& a, const Card& b);
// Ascending by display name under the current locale, case-insensitive.
bool namedBefore(const QString& a, const QString& b);

// Where the card's voice comes from.
QString source(const Card& card);
// The record and the day a print comes from.
QString source(const Voiceprints::Print& print);
// How far the collection of a person's voice has come.
QString readiness(const Voiceprints::Collected& collected);

// Pieces of the text between U+0020 characters, empty pieces not counted.
int words(const QString& text);

} // namespace sorvel::proto::VoicesScreen
