/*
 * Backs the panel in which one voice of a record gets its name. The voice and item set here decide
 * the shown name, the offered chips and the guess, and the choose and commit methods pass them on
 * to the naming service. Two coroutines run beside the panel, one for the guess and one for the
 * end of the listening state. Both hold the model through a QPointer and check it after waiting,
 * as the panel can be gone by then.
 */
#include "SpeakerAssignModel.h"

#include "SorvelProto/Speakers/SpeakersPanelState.h"

#include "Detail/DetailRules.h"

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/CancellableWait.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>
#include <algorithm>

namespace sorvel::proto {

SpeakerAssignModel::SpeakerAssignModel(QObject* parent)
    : SpeakerAssignModel(SpeakerNaming::shared(), SpeakerNamingPeople::shared(), Library::shared(), Playback::shared(),
                         Clock::continuous(), parent) {}

// The services are kept as references and have to outlive the model.
SpeakerAssignModel::SpeakerAssignModel(SpeakerNaming& naming, SpeakerNamingPeople& people, Library& library,
                                       Playback& playback, Clock clock, QObject* parent)
    : QObject(parent)
    , m_naming(naming)
    , m_people(people)
    , m_library(library)
    , m_playback(playback)
    , m_clock(std::move(clock)) {
    // A name assigned elsewhere changes both the shown name and which chip is active.
    connect(&SpeakerNames::shared(), &SpeakerNames::assignedChanged, this, &SpeakerAssignModel::namesChanged);
}

SpeakerAssignModel::~SpeakerAssignModel() {
    // Closing the panel ends the timer; an excerpt already playing runs to its end.
    if (m_listenWait) m_listenWait->cancel();
}

QList<SpeakerAssignModel::Chip> SpeakerAssignModel::known(const QList<SpeakerNamingPeople::Card>& cards) {
    // The names the speakers tab offers, without their roles.
    QList<Chip> out;
    for (const SpeakersPanelState::Pick& pick : SpeakersPanelState::pickable(cards, {}))
        out.append({pick.name, pick.person});
    return out;
}

QVariantMap SpeakerAssignModel::voiceValue() const {
    return {{QStringLiteral("id"), m_voice.id},
            {QStringLiteral("name"), m_voice.name},
            {QStringLiteral("color"), m_voice.color}};
}

// Missing keys become id 0, an empty name and an invalid colour. The item stays as it was, since
// the map doesn't carry it.
void SpeakerAssignModel::setVoiceValue(const QVariantMap& voice) {
    setVoice({voice.value(QStringLiteral("id")).toInt(), voice.value(QStringLiteral("name")).toString(),
              voice.value(QStringLiteral("color")).value<QColor>()},
             m_itemID);
}

// The names are signalled too, because shownName() and the active chip depend on the voice.
void SpeakerAssignModel::setVoice(const Voice& voice, int item) {
    if (m_voice == voice && m_itemID == item) return;
    m_voice = voice;
    m_itemID = item;
    Q_EMIT voiceChanged();
    Q_EMIT namesChanged();
}

void SpeakerAssignModel::setItemID(int item) {
    setVoice(m_voice, item);
}

// A name assigned to this voice id wins over the label that came with the voice.
QString SpeakerAssignModel::shownName() const {
    return SpeakerNames::shared().name(m_voice.id).value_or(m_voice.name);
}

// The hooks in m_people may be unset; without cards nothing is offered.
QList<SpeakerAssignModel::Chip> SpeakerAssignModel::chips() const {
    return known(m_people.cards ? m_people.cards() : QList<SpeakerNamingPeople::Card>{});
}

// Active is decided by name alone, so two people with the same name are both marked when that name
// is shown.
QVariantList SpeakerAssignModel::chipRows() const {
    QVariantList rows;
    const QString shown = shownName();
    for (const Chip& chip : chips())
        rows.append(QVariantMap{{QStringLiteral("name"), chip.name},
                                {QStringLiteral("person"),
                                 chip.person ? chip.person->id.toString(QUuid::WithoutBraces) : QString()},
                                {QStringLiteral("active"), chip.name == shown},
                                {QStringLiteral("face"), true}});
    return rows;
}

QString SpeakerAssignModel::guessLine() const {
    if (!m_guess) return {};
    const QString line = m_people.line ? m_people.line(m_guess->person) : m_guess->person.name;
    return QStringLiteral("Похоже, это ") + line;
}

QString SpeakerAssignModel::projectHint() const {
    const auto project = m_people.project ? m_people.project(m_itemID) : std::nullopt;
    return project.value_or(QStringLiteral("ВОВО"));
}

QString SpeakerAssignModel::dictationID() const {
    return QStringLiteral("speaker.name.") + QString::number(m_voice.id);
}

// The flag is set before the request starts, so showing the panel again while the guess is on its
// way doesn't ask twice. It isn't set when a condition fails, which leaves a later call free to
// ask.
void SpeakerAssignModel::appeared() {
    if (m_guessAsked || !Voiceprints::isAuto(m_voice.name) || !m_people.guess) return;
    m_guessAsked = true;
    async::detach(fetchGuess(QPointer<SpeakerAssignModel>(this), m_itemID, m_voice.id),
                  QStringLiteral("спикер: догадка"), this);
}

// A QCoro task runs at once up to its first wait, so self is still alive on the first line. After
// the wait it has to be checked.
QCoro::Task<> SpeakerAssignModel::fetchGuess(QPointer<SpeakerAssignModel> self, int item, int voice) {
    auto guessing = self->m_people.guess(item, voice);
    auto guess = co_await guessing;
    if (!self || !guess) co_return;
    self->m_guess = std::move(guess);
    Q_EMIT self->guessChanged();
}

void SpeakerAssignModel::setListening(bool listening) {
    if (m_listening == listening) return;
    m_listening = listening;
    Q_EMIT listeningChanged();
}

// The running timer is dropped first in both directions. Stopping at second 2 and starting again
// at second 3 therefore gives a full new wait that ends at second 9.
void SpeakerAssignModel::toggleListen() {
    if (m_listenWait) {
        m_listenWait->cancel();
        m_listenWait.reset();
    }
    Playback& playback = m_playback;
    if (m_listening) {
        setListening(false);
        // Playback is paused only if the player is ready with this record, so another record that
        // is playing goes on.
        if (DetailRules::playerReady(playback.state(), m_itemID) && playback.playing()) playback.pause();
        return;
    }
    setListening(true);
    Sound::select.tap();
    std::optional<double> first;
    // The excerpt is the voice's first turn; a turn whose time can't be read starts at 0.
    for (const Turn& turn : m_library.turns(m_itemID))
        if (turn.voice.id == m_voice.id) {
            first = Playback::secondsIfKnown(turn.time).value_or(0);
            break;
        }
    // Another record's audio is no excerpt of this voice.
    if (first && DetailRules::playerHolds(playback.state(), m_itemID)) playback.playPreview(*first);
    m_listenWait = CancellableWait::start(m_clock, std::chrono::seconds(6));
    async::detach(endListening(QPointer<SpeakerAssignModel>(this), m_listenWait), QStringLiteral("спикер: прослушка"),
                  this);
}

// The wait is compared with the current one so that a timer from an earlier round can't end a
// newer one. Running out only clears the listening state and doesn't pause the player.
QCoro::Task<> SpeakerAssignModel::endListening(QPointer<SpeakerAssignModel> self,
                                               std::shared_ptr<CancellableWait> wait) {
    auto over = CancellableWait::over(wait);
    const bool cancelled = co_await over;
    if (!self || cancelled || self->m_listenWait != wait) co_return;
    self->m_listenWait.reset();
    self->setListening(false);
}

// The guessed person goes along with the name, so the commit doesn't depend on the name alone to
// tell who is meant.
bool SpeakerAssignModel::chooseGuess(const QString& role, const QString& project) {
    if (!m_guess) return false;
    return m_naming.commit(m_voice, m_itemID, m_guess->person.name, role, project, m_guess->person);
}

// The chips are built again here, so the index refers to the cards as they are now; one outside
// the list returns false and commits nothing.
bool SpeakerAssignModel::chooseChip(int index, const QString& role, const QString& project) {
    const QList<Chip> offered = chips();
    if (index < 0 || index >= offered.size()) return false;
    return m_naming.commit(m_voice, m_itemID, offered.at(index).name, role, project, offered.at(index).person);
}

// Typed text comes without a person, unlike a guess or a chip that has one.
bool SpeakerAssignModel::commitTyped(const QString& name, const QString& role, const QString& project) {
    return m_naming.commit(m_voice, m_itemID, name, role, project);
}

} // namespace sorvel::proto
