/*
 * Keeps the data and view state of a voice library screen: known voices as cards, unnamed voices
 * grouped by record, and the menus and pop-overs open on them. Change signals from the shared
 * stores lead to evaluate(), which rebuilds the cached lists and tells the view to read them
 * again; the row builders combine those lists with live lookups. Actions take a card id or voice
 * key, look it up in the cached lists and write to the stores, so a stale id mostly ends in a
 * quiet no-op. The naming menu has an order of calls: namingMenu() fills the actions that
 * chooseNaming() later runs by index.
 */
#include "VoiceLibraryState.h"

#include "Detail/SpeakerNaming.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "Library/Title.h"
#include "People/People.h"
#include "People/Projects.h"
#include "People/SpeakerFaces.h"
#include "People/SpeakerRoster.h"
#include "People/VoiceClip.h"
#include "People/VoiceRecognition.h"
#include "Playback/Playback.h"
#include "Playback/Sound.h"
#include "Processing/OpenPanel.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "PersonSheet.h"
#include "SpeakersPanelState.h"
#include "People/Voiceprints.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>

namespace sorvel::proto {

namespace {

// Opens the record in the player and plays a short stretch from the moment; a request made
// while the file opens waits for it.
void previewRecord(int item, double at) {
    Library& library = Library::shared();
    Playback& playback = Playback::shared();
    playback.open(PlaybackTarget{item, library.audio(item), library.audioRevision()});
    playback.playPreview(at);
}

// The clip of the person's first print learnt from the record, if that print has one.
std::optional<QString> sampleClip(const Person& person, qint64 item) {
    // The first print that matches both person and record decides, even if it holds no clip.
    // Callers take an empty result as a cue to play the record itself.
    for (const Voiceprints::Print& print : Voiceprints::shared().prints())
        if (print.person == person.id && print.fromItem == item) return print.clip;
    return std::nullopt;
}

// The record a card's listen button plays: its print's, else its first target's.
std::optional<int> cardRecord(const VoicesScreen::Card& card) {
    if (card.print) return int(card.print->fromItem);
    if (!card.targets.isEmpty()) return card.targets.first().first;
    return std::nullopt;
}

} // namespace

VoiceLibraryState::VoiceLibraryState(QObject* parent)
    : QObject(parent) {
    // First, so the cards' cache hears of a change before this state reads it again: slots run
    // in the order they were connected, and a read before the cache counts the change is stale.
    evaluate();
    // Passing this as the context object of each connection makes Qt drop it when the state is
    // destroyed, so the captured pointer is not used after that.
    const auto again = [this] { evaluate(); };
    Library& library = Library::shared();
    connect(&library, &Library::transcriptRevisionChanged, this, again);
    connect(&library, &Library::recordChanged, this, again);
    connect(&library, &Library::recordRemoved, this, again);
    People& people = People::shared();
    connect(&people, &People::listChanged, this, again);
    connect(&people, &People::rolesChanged, this, again);
    connect(&people, &People::hiddenChanged, this, again);
    Voiceprints& prints = Voiceprints::shared();
    connect(&prints, &Voiceprints::printsChanged, this, again);
    connect(&prints, &Voiceprints::modelChanged, this, again);
    VoiceRecognition& recognition = VoiceRecognition::shared();
    connect(&recognition, &VoiceRecognition::runningChanged, this, again);
    connect(&recognition, &VoiceRecognition::progressChanged, this, again);
    connect(&recognition, &VoiceRecognition::guessesChanged, this, again);
    connect(&SpeakerFaces::shared(), &SpeakerFaces::filesChanged, this, again);
    // Only forwarded, with no evaluate(): the playing clip is read from VoiceClip on request and
    // none of the cached lists depend on it.
    connect(&VoiceClip::shared(), &VoiceClip::playingChanged, this, &VoiceLibraryState::clipChanged);
}

// Russian plural by the last digits: 2 to 4 take the "few" form except 12 to 14. So 3 and 22 give
// "человека", while 1, 5, 12, 21 and 112 give "человек".
QString VoiceLibraryState::peopleWord(qint64 n) {
    const bool few = n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14);
    return few ? QStringLiteral("человека") : QStringLiteral("человек");
}

// Builds the line from counts alone, leaving out the middle part when no voice is ready. With 3
// cards, 2 ready and 0 unnamed it reads "3 человека · голос собран у 2 · безымянных голосов нет".
QString VoiceLibraryState::statusLine(qsizetype cards, qsizetype ready, qsizetype unnamed) {
    QStringList parts{QStringLiteral("%1 ").arg(cards) + peopleWord(cards)};
    if (ready > 0) parts.append(QStringLiteral("голос собран у %1").arg(ready));
    parts.append(unnamed > 0 ? QStringLiteral("без имени: %1").arg(unnamed) : QStringLiteral("безымянных голосов нет"));
    return parts.join(QStringLiteral(" · "));
}

// The singular form goes with numbers ending in 1 but not in 11: 21 records give "в 21 записи",
// while 11 and 5 give "записях".
QString VoiceLibraryState::sectionCount(qsizetype voices, qsizetype records) {
    const bool one = records % 10 == 1 && records % 100 != 11;
    return QStringLiteral("%1 в %2 ").arg(voices).arg(records) + (one ? QStringLiteral("записи") : QStringLiteral("записях"));
}

QString VoiceLibraryState::groupLine(const QDateTime& date, qint64 voices) {
    return SpeakerRoster::day(date) + QStringLiteral(" · %1 ").arg(voices) +
           plural(voices, QStringLiteral("голос"), QStringLiteral("голоса"), QStringLiteral("голосов"));
}

// The print's own moment wins; without one, the card's moment counts only if the card has a target
// record. Empty means there is no moment to play from.
std::optional<double> VoiceLibraryState::playAt(const VoicesScreen::Card& card) {
    if (card.print && card.print->at) return card.print->at;
    if (!card.targets.isEmpty()) return card.at;
    return std::nullopt;
}

// Progress takes the place of the counts while recognition runs. The constructor ties
// runningChanged and progressChanged to evaluate(), whose signal has the line read again.
QString VoiceLibraryState::statusLine() const {
    const VoiceRecognition& recognition = VoiceRecognition::shared();
    if (recognition.running()) return QStringLiteral("Узнаю голоса: ") + recognition.progressLine();
    return statusLine(m_cards.size(), m_ready, m_unnamed.size());
}

bool VoiceLibraryState::running() const {
    return VoiceRecognition::shared().running();
}

QString VoiceLibraryState::recognizeTip() const {
    return Voiceprints::shared().prints().empty()
               ? QStringLiteral("Сначала назови кого-нибудь: узнавать пока не по чему")
               : QStringLiteral("Сравнить все безымянные голоса со знакомыми: кого узнаю наверняка - назову сам, похожих предложу");
}

// Shown only while the model is being fetched or loaded, or after it failed; in the other phases
// the line stays hidden.
bool VoiceLibraryState::modelLineShown() const {
    using Kind = Voiceprints::ModelPhase::Kind;
    const Kind kind = Voiceprints::shared().model().kind;
    return kind == Kind::downloading || kind == Kind::failed || kind == Kind::loading;
}

void VoiceLibraryState::evaluate() {
    m_cards = VoicesScreen::cards();
    // A stable sort, so cards that fresher() ranks as equal keep the order in which cards() gave
    // them and do not swap places between refreshes.
    std::stable_sort(m_cards.begin(), m_cards.end(), VoicesScreen::fresher);
    m_unnamed = VoicesScreen::unnamedVoices();
    // Cleared by hand because it is appended to, while the other lists are assigned whole. A voice
    // with 2 turns goes in, one with 3 does not; hideShort() acts on exactly this list.
    m_short.clear();
    for (const VoicesScreen::UnnamedVoice& voice : m_unnamed)
        if (voice.turns < 3) m_short.append(voice);
    const Voiceprints& prints = Voiceprints::shared();
    // Counts cards, not prints: a card without a person is left out, since collected prints are
    // looked up by person id.
    m_ready = std::count_if(m_cards.begin(), m_cards.end(), [&](const VoicesScreen::Card& card) {
        return card.person && prints.collected(card.person->id).ready;
    });
    Q_EMIT evaluated();
    // The samples of the open card are read from the library and the prints, so they can change
    // with the same events as the cards and need their own signal here.
    Q_EMIT samplesChanged();
}

// Builds the rows afresh on each call: the cards come from the last evaluate(), but roles,
// readiness and audio are asked from the stores at this moment.
QVariantList VoiceLibraryState::cardRows() const {
    QVariantList rows;
    const People& people = People::shared();
    const Voiceprints& prints = Voiceprints::shared();
    for (const VoicesScreen::Card& card : m_cards) {
        QStringList roles;
        for (const PersonRole& role : people.roles(card.person))
            roles.append(role.line(std::nullopt));
        const auto met = VoicesScreen::meetings(card);
        const std::optional<QString> meetings = SpeakerRoster::meetingsLine(met.count, met.last);
        // Readiness needs both a person and a print on the card. Otherwise the row gets an empty
        // text and ready = false.
        const std::optional<Voiceprints::Collected> collected =
            card.person && card.print ? std::optional(prints.collected(card.person->id)) : std::nullopt;
        // Tells the view what the listen button would play: "clip", "record", or empty for
        // nothing. The conditions mirror those in listenCard(), so change both together, or the
        // button will promise something the action does not do.
        QString listen;
        if (card.print && card.print->clip)
            listen = QStringLiteral("clip");
        else if (const std::optional<int> record = cardRecord(card); record && playAt(card) && Library::shared().audio(*record))
            listen = QStringLiteral("record");
        rows.append(QVariantMap{
            {QStringLiteral("id"), card.id()},
            {QStringLiteral("name"), card.displayName()},
            {QStringLiteral("person"), card.person ? card.person->id.toString(QUuid::WithoutBraces) : QString()},
            {QStringLiteral("roles"), roles.join(QStringLiteral(" · "))},
            {QStringLiteral("meetings"), meetings.value_or(QString())},
            {QStringLiteral("source"), VoicesScreen::source(card)},
            {QStringLiteral("readiness"), collected ? VoicesScreen::readiness(*collected) : QString()},
            {QStringLiteral("ready"), collected && collected->ready},
            {QStringLiteral("listen"), listen},
            {QStringLiteral("clip"), card.print ? card.print->clip.value_or(QString()) : QString()}});
    }
    return rows;
}

QString VoiceLibraryState::unnamedCount() const {
    return sectionCount(m_unnamed.size(), SpeakerRoster::grouped(m_unnamed).size());
}

QVariantList VoiceLibraryState::groups() const {
    QVariantList groups;
    const VoiceRecognition& recognition = VoiceRecognition::shared();
    const Library& library = Library::shared();
    for (const SpeakerRoster::Group& group : SpeakerRoster::grouped(m_unnamed)) {
        QVariantList voices;
        // Asked once per group, as the voices of a group belong to one record and share its audio.
        const bool audio = library.audio(group.item.id).has_value();
        for (const VoicesScreen::UnnamedVoice& voice : group.voices) {
            // The guess is read live and not cached with the voice, so one dropped by confirm() or
            // by a menu choice is missing from the next read. Without a guess both "proposal" and
            // "person" are empty.
            const std::optional<VoiceRecognition::Guess> guess = recognition.guess(voice.item.id, voice.voice.id);
            voices.append(QVariantMap{
                {QStringLiteral("key"), voice.key()},
                {QStringLiteral("name"), voice.voice.name},
                {QStringLiteral("color"), voice.voice.color},
                {QStringLiteral("turns"), QStringLiteral("%1 ").arg(voice.turns) +
                                              plural(voice.turns, QStringLiteral("реплика"), QStringLiteral("реплики"),
                                                     QStringLiteral("реплик"))},
                {QStringLiteral("proposal"),
                 guess ? QStringLiteral("похож на %1 · %2%").arg(guess->person.name).arg(Voiceprints::percent(guess->score))
                       : QString()},
                {QStringLiteral("person"), guess ? guess->person.name : QString()},
                {QStringLiteral("audio"), audio}});
        }
        groups.append(QVariantMap{{QStringLiteral("item"), group.item.id},
                                  {QStringLiteral("title"), Title::shown(group.item.title)},
                                  {QStringLiteral("line"), groupLine(group.item.date, group.voices.size())},
                                  {QStringLiteral("voices"), voices}});
    }
    return groups;
}

QString VoiceLibraryState::hiddenLine() const {
    const qsizetype hidden = People::shared().hidden().size();
    return hidden > 0 ? QStringLiteral("Убрано из списков: %1").arg(hidden) : QString();
}

void VoiceLibraryState::appeared() {
    // Detached, so showing the screen does not wait for the learning to finish.
    async::detach(Voiceprints::shared().learnFromNamed(), QStringLiteral("голоса: учусь на названных"));
}

// One action for both directions: it cancels a running pass and starts one otherwise. The
// evaluate() after it refreshes the status line at once.
void VoiceLibraryState::recognize() {
    VoiceRecognition& recognition = VoiceRecognition::shared();
    if (recognition.running())
        recognition.cancel();
    else
        recognition.run();
    evaluate();
}

// Only raises the flag that the view reads; nothing is erased until reset() is called, and
// cancelReset() just lowers the flag again.
void VoiceLibraryState::startReset() {
    m_resetting = true;
    Q_EMIT viewChanged();
}

void VoiceLibraryState::cancelReset() {
    m_resetting = false;
    Q_EMIT viewChanged();
}

// Removes speaker tables first, then the hidden list, then the prints. A failure to erase the
// prints does not undo or stop the earlier steps; it only changes the notice shown at the end.
void VoiceLibraryState::reset() {
    Library::shared().clearSpeakerTables();
    People& people = People::shared();
    // The list is emptied before persist(), so that the empty state is what gets saved.
    people.setHidden({});
    people.persist();
    const std::optional<QString> failure = Voiceprints::shared().forgetAll();
    Trace::write(Trace::Kind::action, QStringLiteral("спикеры: разметка сброшена - имена сняты, метки диаризации вернулись"));
    m_resetting = false;
    Q_EMIT viewChanged();
    // Said only when the prints are gone for good: a file that stayed would bring them back.
    TransientNotice::show(failure ? QStringLiteral("Не удалось стереть образцы голосов: ") + *failure
                                          : QStringLiteral("Разметка спикеров сброшена"));
    evaluate();
}

// Has no evaluate() of its own, unlike reset(): the screen follows through hiddenChanged,
// connected in the constructor.
void VoiceLibraryState::restoreHidden() {
    People& people = People::shared();
    people.setHidden({});
    people.persist();
}

// Returns a copy, not a pointer into m_unnamed. Callers go on to change the stores, which can
// trigger evaluate() and replace the list while they still use the voice.
std::optional<VoicesScreen::UnnamedVoice> VoiceLibraryState::unnamed(const QString& key) const {
    for (const VoicesScreen::UnnamedVoice& voice : m_unnamed)
        if (voice.key() == key) return voice;
    return std::nullopt;
}

// Gives -1 when the key is no longer among the unnamed voices, for example after the voice was
// named or hidden; itemOf() follows the same rule.
int VoiceLibraryState::voiceOf(const QString& key) const {
    const auto found = unnamed(key);
    return found ? found->voice.id : -1;
}

int VoiceLibraryState::itemOf(const QString& key) const {
    const auto found = unnamed(key);
    return found ? found->item.id : -1;
}

void VoiceLibraryState::hide(const QString& key) {
    if (const auto voice = unnamed(key)) People::shared().hide(voice->item.id, voice->voice, true);
    Sound::tab.tap();
}

void VoiceLibraryState::forget(const QString& cardID) {
    const auto found = std::find_if(m_cards.cbegin(), m_cards.cend(),
                                    [&](const VoicesScreen::Card& card) { return card.id() == cardID; });
    if (found == m_cards.cend()) return;
    // Copied because the calls below can raise signals that run evaluate(), which replaces m_cards
    // and would leave the iterator dangling.
    const VoicesScreen::Card card = *found;
    if (card.person) {
        People::shared().forget(*card.person);
    } else {
        // Without a person there is only the voice name to go by: its prints and picture are
        // forgotten, and each voice the card stands for is hidden in its own record.
        Voiceprints::shared().forget(card.voiceName);
        SpeakerFaces::shared().forget(card.voiceName);
        for (const auto& [item, voice] : card.targets) People::shared().hide(item, voice, true);
    }
    Sound::tab.tap();
}

void VoiceLibraryState::hideShort() {
    // Iterates over a copy, since hiding a voice can lead back to evaluate(), which clears and
    // refills m_short in the middle of the loop.
    const QList<VoicesScreen::UnnamedVoice> short_ = m_short;
    for (const VoicesScreen::UnnamedVoice& voice : short_)
        People::shared().hide(voice.item.id, voice.voice, true);
    Sound::tab.tap();
}

void VoiceLibraryState::confirm(const QString& key) {
    const auto voice = unnamed(key);
    if (!voice) return;
    VoiceRecognition& recognition = VoiceRecognition::shared();
    const std::optional<VoiceRecognition::Guess> guess = recognition.guess(voice->item.id, voice->voice.id);
    if (!guess) return;
    // The guess was taken by value above, so it stays usable for the binding and the learning
    // after it is dropped from the recognition.
    recognition.drop(voice->item.id, voice->voice.id);
    Library::shared().setSpeaker(guess->person.id, voice->voice.id, voice->item.id);
    // The lambda captures nothing on purpose. Its arguments are copied into the coroutine frame,
    // while captures would live in the temporary closure, which is gone once this statement ends
    // even if the coroutine is still suspended.
    async::detach(
        [](int item, int id, Person person) -> QCoro::Task<> {
            auto learning = Voiceprints::shared().learn(item, id, std::move(person));
            co_await std::move(learning);
        }(voice->item.id, voice->voice.id, guess->person),
        QStringLiteral("голоса: подтверждение"));
    Sound::mark.tap();
}

void VoiceLibraryState::listen(const QString& key) {
    if (const auto voice = unnamed(key)) previewRecord(voice->item.id, voice->at);
}

void VoiceLibraryState::openRecord(int item) {
    callHook(RootStateHooks::shared().openItem, item, Filter::all);
}

// Fills m_menu and the returned entries together; each call discards the actions of the previous
// one, so an index is valid only for the latest menu. With two picks they get 0 and 1, typing gets
// 2 and opening the record 3. An unknown key leaves both lists empty.
QVariantList VoiceLibraryState::namingMenu(const QString& key) {
    m_menu.clear();
    QVariantList entries;
    const auto voice = unnamed(key);
    if (!voice) return entries;
    // Headings, dividers and the inactive line carry index -1, which chooseNaming() ignores.
    const auto entry = [](const QString& kind, const QString& title, int index) {
        return QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("title"), title}, {QStringLiteral("index"), index}};
    };
    const auto add = [&](const QString& title, std::function<void()> action) {
        // The size is read before the push, so the index in the entry is the slot its action is
        // about to take.
        entries.append(entry(QStringLiteral("item"), title, int(m_menu.size())));
        m_menu.push_back(std::move(action));
    };
    const QList<SpeakersPanelState::Pick> picks = SpeakersPanelState::pickable();
    if (picks.isEmpty()) {
        entries.append(entry(QStringLiteral("inactive"), QStringLiteral("Знакомых имён пока нет"), -1));
    } else {
        entries.append(entry(QStringLiteral("section"), QStringLiteral("Знакомые"), -1));
        // Voice and pick are captured by value: the action runs later, when evaluate() may have
        // replaced the lists and the local picks are gone.
        for (const SpeakersPanelState::Pick& pick : picks)
            add(pick.line, [voice = *voice, pick] {
                // A pick with a person binds the voice to that person's id first; a pick that is
                // only a name skips this and relies on nameVoice() alone.
                if (pick.person) Library::shared().setSpeaker(pick.person->id, voice.voice.id, voice.item.id);
                VoiceRecognition::shared().drop(voice.item.id, voice.voice.id);
                SpeakerNaming::Naming naming;
                naming.voice = voice.voice;
                naming.item = voice.item.id;
                naming.name = pick.name;
                SpeakerNaming::shared().nameVoice(std::move(naming));
                Sound::mark.tap();
            });
    }
    entries.append(entry(QStringLiteral("divider"), QString(), -1));
    // Typing does not name anything yet. It marks the row whose name is being entered, and
    // closeNaming() clears the mark.
    add(QStringLiteral("Ввести своё…"), [this, key] {
        m_namingRow = key;
        Q_EMIT viewChanged();
    });
    add(QStringLiteral("Открыть запись"), [this, item = voice->item.id] { openRecord(item); });
    return entries;
}

void VoiceLibraryState::chooseNaming(int index) {
    // The negative check comes first, because -1 cast to size_t would become a huge number.
    if (index < 0 || std::size_t(index) >= m_menu.size()) return;
    // Runs a copy, as the action can cause the view to ask for namingMenu() again, and clearing
    // m_menu would destroy the function while it executes.
    const std::function<void()> action = m_menu.at(std::size_t(index));
    action();
}

void VoiceLibraryState::closeNaming() {
    // Does nothing when no row is open, so repeated closing sends no needless viewChanged; the
    // other close methods keep to this too.
    if (!m_namingRow) return;
    m_namingRow.reset();
    Q_EMIT viewChanged();
}

// ---- Cards ----

std::optional<VoicesScreen::Card> VoiceLibraryState::card(const QString& cardID) const {
    for (const VoicesScreen::Card& card : m_cards)
        if (card.id() == cardID) return card;
    return std::nullopt;
}

// Resolved through the current cards each time. If the open card has vanished since, m_opened
// still holds its id but the result is empty, and the sample methods then do nothing.
std::optional<Person> VoiceLibraryState::openedPerson() const {
    if (!m_opened) return std::nullopt;
    const std::optional<VoicesScreen::Card> found = card(*m_opened);
    return found ? found->person : std::nullopt;
}

// Choosing the id already held clears the field; another id replaces it, so at most one card is
// open per field. From "a", toggling "a" gives empty and toggling "b" gives "b".
void VoiceLibraryState::toggle(std::optional<QString>& field, const QString& cardID) {
    field = field == cardID ? std::nullopt : std::optional<QString>(cardID);
}

// The field holds a display name, not a card id, so the person is looked up by name. Empty when
// the picker is closed or no person goes by that name.
QString VoiceLibraryState::contactsPerson() const {
    if (!m_fromContacts) return {};
    const std::optional<Person> person = People::shared().person(*m_fromContacts);
    return person ? person->id.toString(QUuid::WithoutBraces) : QString();
}

QString VoiceLibraryState::clipPlaying() const {
    return VoiceClip::shared().playingText();
}

// One row per voice attached to the open person across the records; without an opened person the
// list is empty.
QVariantList VoiceLibraryState::samples() const {
    QVariantList rows;
    const std::optional<Person> person = openedPerson();
    if (!person) return rows;
    const Library& library = Library::shared();
    const QList<std::pair<int, Voice>> samples = library.clusters(person->id);
    const QList<Item> items = library.items();
    for (const auto& [item, voice] : samples) {
        // The record may be absent from the library's items, in which case the row falls back to a
        // general title.
        const auto record =
            std::find_if(items.cbegin(), items.cend(), [item = item](const Item& found) { return found.id == item; });
        qint64 turns = 0;
        for (const Turn& turn : library.turns(item))
            if (turn.voice.id == voice.id) ++turns;
        // Looked up by person and record only, so two voices of the same person in one record get
        // the same clip.
        const std::optional<QString> clip = sampleClip(*person, item);
        QString listen;
        if (clip)
            listen = QStringLiteral("clip");
        else if (library.audio(item))
            listen = QStringLiteral("record");
        // "split" is true only if the person has at least two voices here, and "listen" stays
        // empty when there is neither a clip nor audio.
        rows.append(QVariantMap{
            {QStringLiteral("key"), People::voiceKey(item, voice.id)},
            {QStringLiteral("item"), item},
            {QStringLiteral("voice"), voice.id},
            {QStringLiteral("title"), Title::shortTitle(record != items.cend() ? record->title : QStringLiteral("Запись"))},
            {QStringLiteral("turns"), QStringLiteral("%1 ").arg(turns) + plural(turns, QStringLiteral("реплика"),
                                                                             QStringLiteral("реплики"),
                                                                             QStringLiteral("реплик"))},
            {QStringLiteral("listen"), listen},
            {QStringLiteral("clip"), clip.value_or(QString())},
            {QStringLiteral("hint"), clip ? QStringLiteral("Послушать этот голос") : QStringLiteral("Послушать в записи")},
            {QStringLiteral("split"), samples.size() > 1}});
    }
    return rows;
}

void VoiceLibraryState::toggleOpened(const QString& cardID) {
    const std::optional<VoicesScreen::Card> found = card(cardID);
    // Only a card with a person can open, because its samples are found by person id.
    if (!found || !found->person) return;
    toggle(m_opened, cardID);
    Sound::expand.tap();
    Q_EMIT viewChanged();
    Q_EMIT samplesChanged();
}

void VoiceLibraryState::listenCard(const QString& cardID) {
    const std::optional<VoicesScreen::Card> found = card(cardID);
    if (!found) return;
    if (found->print && found->print->clip) {
        VoiceClip::shared().play(*found->print->clip);
        return;
    }
    // Falls back to the record when the print has no clip. The record, the moment and the audio
    // must all be there, otherwise nothing plays.
    const std::optional<int> record = cardRecord(*found);
    const std::optional<double> at = playAt(*found);
    if (record && at && Library::shared().audio(*record)) previewRecord(*record, *at);
}

void VoiceLibraryState::listenSample(int item, int voice) {
    const std::optional<Person> person = openedPerson();
    if (!person) return;
    if (const std::optional<QString> clip = sampleClip(*person, item)) {
        VoiceClip::shared().play(*clip);
        return;
    }
    if (!Library::shared().audio(item)) return;
    // Without a clip the preview starts at the first clean stretch of this voice, or at the start
    // of the record when none is found.
    const std::vector<Voiceprints::Chunk> chunks = Voiceprints::cleanChunks(item, voice);
    previewRecord(item, chunks.empty() ? 0 : chunks.front().start);
}

void VoiceLibraryState::splitSample(int item, int voice) {
    const std::optional<Person> person = openedPerson();
    if (!person) return;
    // The view passes only ids, so the full voice is found again among the person's current ones.
    // If it is no longer attached to the person, nothing is split and no sound is made.
    for (const auto& [from, found] : Library::shared().clusters(person->id)) {
        if (from != item || found.id != voice) continue;
        People::shared().split(found, item, *person);
        Sound::mark.tap();
        return;
    }
}

void VoiceLibraryState::dropSample(int item) {
    if (const std::optional<Person> person = openedPerson()) Voiceprints::shared().drop(item, *person);
}

void VoiceLibraryState::toggleFace(const QString& cardID) {
    toggle(m_faceFor, cardID);
    Q_EMIT viewChanged();
}

void VoiceLibraryState::closeFace() {
    if (!m_faceFor) return;
    m_faceFor.reset();
    Q_EMIT viewChanged();
}

void VoiceLibraryState::faceChosen(const QString& cardID, const QString& choice) {
    const std::optional<VoicesScreen::Card> found = card(cardID);
    // The menu closes whatever was chosen, even if the card is gone, and viewChanged goes out
    // before the file panel is opened.
    m_faceFor.reset();
    if (found && choice == QLatin1String("contacts")) m_fromContacts = found->displayName();
    Q_EMIT viewChanged();
    if (found && choice == QLatin1String("file"))
        OpenPanel::openFiles(QStringLiteral("Картинка для ") + found->displayName(), QStringLiteral("Поставить"),
                             SpeakerFaces::pictureFilter, [self = QPointer(this), cardID](const QStringList& files) {
                                 if (self) self->putPicture(cardID, QUrl::fromLocalFile(files.constFirst()));
                             }, false);
    if (!found || choice != QLatin1String("clear")) return;
    if (found->person)
        SpeakerFaces::shared().forget(*found->person);
    else
        SpeakerFaces::shared().forget(found->voiceName);
}

void VoiceLibraryState::putPicture(const QString& cardID, const QUrl& file) {
    const std::optional<VoicesScreen::Card> found = card(cardID);
    if (!found) return;
    SpeakerFaces& faces = SpeakerFaces::shared();
    // Set before put(), and passed even when empty, so that a person from an earlier picture is
    // not left as the target for a card that has only a voice name.
    faces.setTarget(found->person);
    faces.put(file.toLocalFile(), found->person ? found->person->name : found->voiceName);
}

bool VoiceLibraryState::hasPicture(const QString& cardID) const {
    const std::optional<VoicesScreen::Card> found = card(cardID);
    if (!found) return false;
    SpeakerFaces& faces = SpeakerFaces::shared();
    return found->person ? faces.image(found->person).has_value() : faces.image(found->voiceName).has_value();
}

void VoiceLibraryState::toggleRoles(const QString& cardID) {
    toggle(m_rolesFor, cardID);
    Q_EMIT viewChanged();
}

void VoiceLibraryState::closeRoles() {
    if (!m_rolesFor) return;
    m_rolesFor.reset();
    Q_EMIT viewChanged();
}

void VoiceLibraryState::openSheet(QObject* sheet, const QString& cardID) const {
    auto* target = qobject_cast<PersonSheet*>(sheet);
    const std::optional<VoicesScreen::Card> found = card(cardID);
    // The cast gives null for a null object or one that is not a PersonSheet, and then nothing
    // opens.
    if (!target || !found) return;
    // A person's card opens by person. One without a person opens by voice name with its targets,
    // and takes the project of the first target's record; with no targets either, the sheet stays
    // as it was.
    if (found->person)
        target->open(PersonSheet::Target::of(*found->person), std::nullopt);
    else if (!found->targets.isEmpty())
        target->open(PersonSheet::Target::of(found->voiceName, found->targets),
                     Projects::shared().project(found->targets.first().first));
}

void VoiceLibraryState::closeContacts() {
    if (!m_fromContacts) return;
    m_fromContacts.reset();
    Q_EMIT viewChanged();
}

} // namespace sorvel::proto
