#include "SpeakersPanelState.h"

#include "Detail/DetailRules.h"
#include "Detail/SpeakerNaming.h"
#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "People/People.h"
#include "People/Projects.h"
#include "People/SpeakerFaces.h"
#include "People/VoicesScreen.h"
#include "Playback/Playback.h"
#include "Playback/Sound.h"
#include "Processing/OpenPanel.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "People/Voiceprints.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace sorvel::proto {

namespace {

SpeakersPanelState::Asking askingThePrints() {
    SpeakersPanelState::Asking asking;
    asking.guess = [](int item, int voice) -> QCoro::Task<std::optional<SpeakersPanelState::Guess>> {
        auto guessing = Voiceprints::shared().guess(item, voice);
        const std::optional<Voiceprints::Match> match = co_await std::move(guessing);
        if (!match) co_return std::nullopt;
        co_return SpeakersPanelState::Guess{match->person, match->score};
    };
    asking.candidates = [](int item, int voice) -> QCoro::Task<std::vector<SpeakersPanelState::Guess>> {
        auto asking = Voiceprints::shared().candidates(item, voice);
        const std::vector<Voiceprints::Match> matches = co_await std::move(asking);
        std::vector<SpeakersPanelState::Guess> similar;
        for (const Voiceprints::Match& match : matches)
            similar.push_back({match.person, match.score});
        co_return similar;
    };
    return asking;
}

QVariantMap menuEntry(const QString& kind, const QString& title, int index = -1) {
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("title"), title}, {QStringLiteral("index"), index}};
}

} // namespace

SpeakersPanelState::SpeakersPanelState(QObject* parent)
    : SpeakersPanelState(SpeakerNaming::shared(), askingThePrints(), parent) {}

SpeakersPanelState::SpeakersPanelState(SpeakerNaming& naming, Asking asking, QObject* parent)
    : QObject(parent)
    , m_naming(naming)
    , m_ask(std::move(asking)) {
    const auto again = [this] { evaluate(); };
    Library& library = Library::shared();
    connect(&library, &Library::transcriptRevisionChanged, this, [this] {
        evaluate();
        askAgainIfNeeded();
    });
    connect(&library, &Library::recordChanged, this, again);
    People& people = People::shared();
    connect(&people, &People::listChanged, this, again);
    connect(&people, &People::rolesChanged, this, again);
    Voiceprints& prints = Voiceprints::shared();
    connect(&prints, &Voiceprints::printsChanged, this, again);
    connect(&prints, &Voiceprints::messyChanged, this, again);
    connect(&prints, &Voiceprints::modelChanged, this, [this] {
        evaluate();
        askAgainIfNeeded();
    });
    connect(&TranscriptEdit::shared(), &TranscriptEdit::editedChanged, this, again);
    connect(&Projects::shared(), &Projects::chosenChanged, this, again);
    Playback& playback = Playback::shared();
    connect(&playback, &Playback::stateChanged, this, &SpeakersPanelState::playerChanged);
    connect(&playback, &Playback::playingChanged, this, &SpeakersPanelState::playerChanged);
}

SpeakersPanelState::~SpeakersPanelState() {
    m_askStop.request_stop();
}

QList<SpeakersPanelState::Pick> SpeakersPanelState::pickable() {
    People& people = People::shared();
    return pickable(VoicesScreen::cards(), [&](const Person& person) { return people.roles(person); });
}

QList<SpeakersPanelState::Pick> SpeakersPanelState::pickable(
    const QList<VoicesScreen::Card>& cards, const std::function<QList<PersonRole>(const Person&)>& roles) {
    QList<Pick> picks;
    QSet<QString> bare;
    QSet<QUuid> persons;
    for (const VoicesScreen::Card& card : cards) {
        const QString name = SpeakerNaming::trimmed(card.person ? card.person->name : card.voiceName);
        if (name.isEmpty() || Voiceprints::isAuto(name)) continue;
        if (card.person) {
            if (persons.contains(card.person->id)) continue;
            persons.insert(card.person->id);
        } else {
            if (bare.contains(name)) continue;
            bare.insert(name);
        }
        QStringList line{name};
        if (card.person && roles)
            for (const PersonRole& role : roles(*card.person))
                line.append(role.line(std::nullopt));
        picks.append({name, line.join(QStringLiteral(" · ")), card.person});
    }
    return picks;
}

QList<SpeakersPanelState::Guess> SpeakersPanelState::offered(const QList<Guess>& similar) {
    QList<Guess> shown;
    for (const Guess& guess : similar) {
        if (Voiceprints::percent(guess.score) <= 0) continue;
        shown.append(guess);
        if (shown.size() == 4) break;
    }
    return shown;
}

QString SpeakersPanelState::forgetText(qsizetype prints) {
    if (prints <= 0) return {};
    return QStringLiteral("Помню %1 ").arg(prints) +
           plural(prints, QStringLiteral("голос"), QStringLiteral("голоса"), QStringLiteral("голосов")) +
           QStringLiteral(" - только на этом компьютере");
}

QString SpeakersPanelState::askKey() const {
    const bool ready = Voiceprints::shared().model().kind == Voiceprints::ModelPhase::Kind::ready;
    return QString::number(Library::shared().transcriptRevision()) + QLatin1Char(':') +
           (ready ? QStringLiteral("true") : QStringLiteral("false"));
}

void SpeakersPanelState::setItemID(int item) {
    if (m_itemID == item) return;
    m_itemID = item;
    // View state belongs to one record.
    m_askStop.request_stop();
    m_askKey.clear();
    m_editing.reset();
    m_draft.clear();
    m_expanded.reset();
    m_faceFor.reset();
    m_rolesFor.reset();
    m_fromContacts.reset();
    m_guesses.clear();
    m_similar.clear();
    Q_EMIT itemChanged();
    Q_EMIT viewChanged();
    evaluate();
    if (m_shown) askAgainIfNeeded();
}

void SpeakersPanelState::setDraft(const QString& draft) {
    if (m_draft == draft) return;
    m_draft = draft;
    Q_EMIT viewChanged();
}

QString SpeakersPanelState::contactsPerson() const {
    if (!m_fromContacts) return {};
    const std::optional<Person> person = People::shared().person(*m_fromContacts);
    return person ? person->id.toString(QUuid::WithoutBraces) : QString();
}

QVariantList SpeakersPanelState::projectItems() const {
    QVariantList items;
    for (const QString& name : m_projects)
        items.append(QVariantMap{{QStringLiteral("title"), name},
                                 {QStringLiteral("checked"), m_project && *m_project == name}});
    items.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("Не указан")}, {QStringLiteral("checked"), false}});
    return items;
}

bool SpeakersPanelState::canListen() const {
    return DetailRules::playerHolds(Playback::shared().state(), m_itemID);
}

bool SpeakersPanelState::playing() const {
    return Playback::shared().playing();
}

void SpeakersPanelState::appeared() {
    m_shown = true;
    async::detach(Voiceprints::shared().learnFromNamed(), QStringLiteral("голоса: учусь на названных"));
    evaluate();
    askAgainIfNeeded();
}

void SpeakersPanelState::evaluate() {
    m_summaries = m_itemID ? SpeakerSummary::all(m_itemID) : QList<SpeakerSummary>{};
    People& people = People::shared();
    Projects& projects = Projects::shared();
    Voiceprints& prints = Voiceprints::shared();
    m_project = m_itemID ? projects.project(m_itemID) : std::nullopt;
    QList<SpeakerRow> rows;
    for (const SpeakerSummary& summary : m_summaries) {
        SpeakerRow row;
        row.voice = summary.voice;
        row.subtitle = summary.subtitle();
        row.sampleAt = summary.sampleAt;
        row.automatic = Voiceprints::isAuto(summary.voice.name);
        row.person = people.person(summary.voice, m_itemID);
        if (!row.automatic)
            if (const std::optional<PersonRole> role = people.role(row.person, m_project)) row.roleLine = role->line(m_project);
        row.remembered = std::any_of(prints.prints().begin(), prints.prints().end(),
                                     [&](const Voiceprints::Print& print) { return print.name == summary.voice.name; });
        row.messy = prints.isMessy(m_itemID, summary.voice.id);
        if (const auto guess = m_guesses.constFind(summary.voice.id); guess != m_guesses.constEnd())
            row.guessLine = QStringLiteral("Похоже, это ") + people.line(guess->person) +
                            QStringLiteral(" · голос совпадает на %1%").arg(Voiceprints::percent(guess->score));
        rows.append(std::move(row));
    }
    m_rows.update(rows);
    m_picks = pickable();
    m_forgetLine = forgetText(qsizetype(prints.prints().size()));
    const auto phase = prints.model().kind;
    using Kind = Voiceprints::ModelPhase::Kind;
    m_modelLineShown = phase == Kind::downloading || phase == Kind::failed || phase == Kind::loading;
    m_projects = people.projects();
    m_projectShown = !m_projects.isEmpty() || m_project.has_value();
    m_projectLabel = m_project.value_or(QStringLiteral("не указан"));
    m_projectGuessed = m_project && !projects.chosen().contains(m_itemID);

    m_expandedTurns.clear();
    if (m_expanded) {
        const TranscriptEdit& edits = TranscriptEdit::shared();
        for (const Turn& turn : Library::shared().turns(m_itemID))
            if (turn.voice.id == *m_expanded)
                m_expandedTurns.append(QVariantMap{{QStringLiteral("id"), turn.id.toString(QUuid::WithoutBraces)},
                                                   {QStringLiteral("time"), turn.time},
                                                   {QStringLiteral("text"), edits.text(turn)}});
    }
    Q_EMIT evaluated();
}

void SpeakersPanelState::askAgainIfNeeded() {
    if (!m_shown || !m_itemID) return;
    const QString key = askKey();
    if (key == m_askKey) return;
    m_askKey = key;
    m_askStop.request_stop();
    m_askStop = std::stop_source();
    ++m_asking;
    async::detach(askVoices(QPointer<SpeakersPanelState>(this), m_askStop.get_token(), m_itemID, m_summaries, m_ask),
                  QStringLiteral("спикеры: подсказки"));
}

QCoro::Task<> SpeakersPanelState::askVoices(QPointer<SpeakersPanelState> self, std::stop_token stop, int item,
                                            QList<SpeakerSummary> summaries, Asking asking) {
    struct Finish {
        QPointer<SpeakersPanelState> self;
        ~Finish() {
            if (!self) return;
            --self->m_asking;
            Q_EMIT self->askingFinished();
        }
    } finish{self};
    for (const SpeakerSummary& summary : summaries) {
        if (stop.stop_requested() || !self) co_return;
        const int voice = summary.voice.id;
        if (!Voiceprints::isAuto(summary.voice.name) || self->m_guesses.contains(voice)) continue;
        if (asking.guess) {
            auto guessing = asking.guess(item, voice);
            const std::optional<Guess> guess = co_await std::move(guessing);
            if (!self || stop.stop_requested()) co_return;
            if (guess) {
                self->m_guesses.insert(voice, *guess);
                self->evaluate();
            }
        }
        if (!self->m_similar.contains(voice) && asking.candidates) {
            auto listing = asking.candidates(item, voice);
            const std::vector<Guess> similar = co_await std::move(listing);
            if (!self || stop.stop_requested()) co_return;
            self->m_similar.insert(voice, QList<Guess>(similar.begin(), similar.end()));
        }
    }
}

std::optional<SpeakerSummary> SpeakersPanelState::summary(int voice) const {
    for (const SpeakerSummary& summary : m_summaries)
        if (summary.voice.id == voice) return summary;
    return std::nullopt;
}

std::optional<Person> SpeakersPanelState::personOf(int voice) const {
    const std::optional<SpeakerSummary> found = summary(voice);
    return found ? People::shared().person(found->voice, m_itemID) : std::nullopt;
}

void SpeakersPanelState::setEditing(std::optional<int> editing) {
    m_editing = editing;
    Q_EMIT viewChanged();
}

void SpeakersPanelState::toggleExpanded(int voice) {
    m_expanded = m_expanded == voice ? std::nullopt : std::optional<int>(voice);
    Sound::expand.tap();
    Q_EMIT viewChanged();
    evaluate();
}

bool SpeakersPanelState::justClosed(const Dismissed& dismissed, const QString& name) {
    // The press that closed a pop-over of this name outside it is the one that toggles it.
    return dismissed.name == name && dismissed.at.isValid() && dismissed.at.elapsed() < 500;
}

void SpeakersPanelState::toggleFace(const QString& name) {
    if (!m_faceFor && justClosed(m_faceClosed, name)) return;
    m_faceFor = m_faceFor == name ? std::nullopt : std::optional<QString>(name);
    Q_EMIT viewChanged();
}

void SpeakersPanelState::closeFace() {
    if (!m_faceFor) return;
    m_faceClosed = {*m_faceFor, {}};
    m_faceClosed.at.start();
    m_faceFor.reset();
    Q_EMIT viewChanged();
}

void SpeakersPanelState::toggleRoles(const QString& name) {
    if (!m_rolesFor && justClosed(m_rolesClosed, name)) return;
    m_rolesFor = m_rolesFor == name ? std::nullopt : std::optional<QString>(name);
    Q_EMIT viewChanged();
}

void SpeakersPanelState::closeRoles() {
    if (!m_rolesFor) return;
    m_rolesClosed = {*m_rolesFor, {}};
    m_rolesClosed.at.start();
    m_rolesFor.reset();
    Q_EMIT viewChanged();
}

void SpeakersPanelState::closeContacts() {
    if (!m_fromContacts) return;
    m_fromContacts.reset();
    Q_EMIT viewChanged();
}

void SpeakersPanelState::faceChosen(int voice, const QString& choice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    m_faceFor.reset();
    if (found && choice == QLatin1String("contacts")) m_fromContacts = found->voice.name;
    Q_EMIT viewChanged();
    if (found && choice == QLatin1String("file")) {
        const std::optional<Person> person = personOf(voice);
        OpenPanel::openFiles(QStringLiteral("Картинка для ") + (person ? person->name : found->voice.name),
                             QStringLiteral("Поставить"), SpeakerFaces::pictureFilter,
                             [self = QPointer(this), voice](const QStringList& files) {
                                 if (self) self->putPicture(voice, QUrl::fromLocalFile(files.constFirst()));
                             }, false);
    }
    if (!found || choice != QLatin1String("clear")) return;
    SpeakerFaces& faces = SpeakerFaces::shared();
    if (const std::optional<Person> person = personOf(voice))
        faces.forget(*person);
    else
        faces.forget(found->voice.name);
}

void SpeakersPanelState::putPicture(int voice, const QUrl& file) {
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found) return;
    SpeakerFaces& faces = SpeakerFaces::shared();
    const std::optional<Person> person = personOf(voice);
    faces.setTarget(person);
    faces.put(file.toLocalFile(), person ? person->name : found->voice.name);
}

bool SpeakersPanelState::hasPicture(int voice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found) return false;
    SpeakerFaces& faces = SpeakerFaces::shared();
    const std::optional<Person> person = personOf(voice);
    return (person && faces.image(person)) || faces.image(found->voice.name);
}

QVariantList SpeakersPanelState::namingMenu(int voice) {
    m_menu.clear();
    QVariantList entries;
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found) return entries;
    const auto add = [&](const QString& title, std::function<void()> action) {
        entries.append(menuEntry(QStringLiteral("item"), title, int(m_menu.size())));
        m_menu.push_back(std::move(action));
    };
    People& people = People::shared();
    const QList<Guess> similar = offered(m_similar.value(voice));
    if (!similar.isEmpty()) {
        entries.append(menuEntry(QStringLiteral("section"), QStringLiteral("Похожи по голосу")));
        for (const Guess& guess : similar)
            add(people.line(guess.person) + QStringLiteral("  ·  %1%").arg(Voiceprints::percent(guess.score)),
                [this, voice, person = guess.person] {
                    const std::optional<SpeakerSummary> now = summary(voice);
                    if (!now) return;
                    Library::shared().setSpeaker(person.id, voice, m_itemID);
                    assign(*now, person.name);
                });
    }
    if (m_picks.isEmpty()) {
        entries.append(menuEntry(QStringLiteral("inactive"), QStringLiteral("Знакомых имён пока нет")));
    } else {
        entries.append(menuEntry(QStringLiteral("section"), QStringLiteral("Знакомые")));
        for (const Pick& pick : m_picks)
            add(pick.line, [this, voice, pick] {
                const std::optional<SpeakerSummary> now = summary(voice);
                if (!now) return;
                if (pick.person) Library::shared().setSpeaker(pick.person->id, voice, m_itemID);
                assign(*now, pick.name);
            });
    }
    entries.append(menuEntry(QStringLiteral("divider"), QString()));
    add(QStringLiteral("Ввести своё…"), [this, voice] { startTyping(voice); });
    return entries;
}

void SpeakersPanelState::chooseNaming(int index) {
    if (index < 0 || std::size_t(index) >= m_menu.size()) return;
    // The action may open another menu, which replaces this one.
    const std::function<void()> action = m_menu.at(std::size_t(index));
    action();
}

void SpeakersPanelState::startTyping(int voice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found) return;
    m_draft = found->voice.name;
    setEditing(voice);
}

void SpeakersPanelState::commit(int voice) {
    const QString name = SpeakerNaming::trimmed(m_draft);
    setEditing(std::nullopt);
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found || name.isEmpty() || name == found->voice.name) return;
    assign(*found, name);
}

void SpeakersPanelState::assign(const SpeakerSummary& summary, const QString& name) {
    SpeakerNaming::Naming naming;
    naming.voice = summary.voice;
    naming.item = m_itemID;
    naming.name = name;
    m_naming.nameVoice(std::move(naming));
    m_guesses.remove(summary.voice.id);
    Sound::mark.tap();
    evaluate();
}

void SpeakersPanelState::acceptGuess(int voice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    const auto guess = m_guesses.constFind(voice);
    if (!found || guess == m_guesses.constEnd()) return;
    const Person person = guess->person;
    Library::shared().setSpeaker(person.id, voice, m_itemID);
    assign(*found, person.name);
}

void SpeakersPanelState::declineGuess(int voice) {
    if (!m_guesses.remove(voice)) return;
    evaluate();
}

void SpeakersPanelState::listen(int voice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found || !canListen()) return;
    Playback& playback = Playback::shared();
    if (playback.playing()) {
        if (playback.state().kind == PlaybackLifecycleState::Kind::ready) playback.pause();
        return;
    }
    playback.playPreview(found->sampleAt);
}

void SpeakersPanelState::remember(int voice) {
    const std::optional<SpeakerSummary> found = summary(voice);
    if (!found || Voiceprints::isAuto(found->voice.name)) return;
    Sound::mark.tap();
    // The voice keeps its name: the task binds it to a person of that name and learns.
    SpeakerNaming::Naming naming;
    naming.voice = found->voice;
    naming.item = m_itemID;
    naming.name = found->voice.name;
    m_naming.nameVoice(std::move(naming));
}

QVariantList SpeakersPanelState::otherVoices(int voice) const {
    QVariantList others;
    if (m_summaries.size() < 2) return others;
    for (const SpeakerSummary& summary : m_summaries)
        if (summary.voice.id != voice)
            others.append(QVariantMap{{QStringLiteral("voice"), summary.voice.id},
                                      {QStringLiteral("name"), summary.voice.name}});
    return others;
}

void SpeakersPanelState::merge(int voice, int into) {
    const std::optional<SpeakerSummary> from = summary(voice);
    const std::optional<SpeakerSummary> to = summary(into);
    if (!from || !to) return;
    Library::shared().merge(from->voice, to->voice, m_itemID);
    Sound::mark.tap();
}

void SpeakersPanelState::moveTurn(const QString& turn, int to) {
    if (const std::optional<SpeakerSummary> target = summary(to))
        Library::shared().move(QUuid::fromString(turn), target->voice, m_itemID);
    Sound::mark.tap();
}

void SpeakersPanelState::moveTurnToNew(const QString& turn) {
    Library& library = Library::shared();
    library.move(QUuid::fromString(turn), library.newVoice(m_itemID), m_itemID);
    Sound::mark.tap();
}

void SpeakersPanelState::playTurn(const QString& time) {
    if (!canListen()) return;
    Playback::shared().playPreview(Playback::secondsIfKnown(time).value_or(0));
}

void SpeakersPanelState::forgetAll() {
    if (const std::optional<QString> failure = Voiceprints::shared().forgetAll())
        TransientNotice::show(QStringLiteral("Не удалось стереть образцы голосов: ") + *failure);
    m_guesses.clear();
    evaluate();
}

void SpeakersPanelState::chooseProject(int index) {
    if (index < 0 || index > m_projects.size()) return;
    Projects::shared().set(index < m_projects.size() ? std::optional<QString>(m_projects.at(index)) : std::nullopt,
                           m_itemID);
    Sound::tab.tap();
    evaluate();
}

} // namespace sorvel::proto
