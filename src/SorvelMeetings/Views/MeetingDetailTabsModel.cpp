/*
 * Turns the shell's list store state and its transcript player into values that QML bindings read.
 * Shell signals run refresh, which builds a whole View from the rules and swaps it in only when it
 * differs; player signals go around the View and announce playback or position. Actions travel the
 * other way, as store actions or player calls. The position is held apart from the View, so a
 * ticking player does not rebuild the rows.
 */
#include "MeetingDetailTabsModel.h"

#include "MeetingDetailTabsRules.h"

#include <QVariantMap>

namespace sorvel::meetings {

namespace Rules = MeetingDetailTabsRules;

MeetingDetailTabsModel::MeetingDetailTabsModel(QObject* parent) : QObject(parent) {}

MeetingDetailTabsModel::~MeetingDetailTabsModel() = default;

void MeetingDetailTabsModel::setShell(MeetingsShellModel* shell) {
    if (m_shell == shell) return;
    // The old connections go before the pointer changes; otherwise a shell that is no longer shown
    // would still trigger refresh and position updates here.
    for (const QMetaObject::Connection& connection : m_connections) disconnect(connection);
    m_connections.clear();
    m_shell = shell;
    if (shell) {
        m_connections << connect(shell, &MeetingsShellModel::changed, this, &MeetingDetailTabsModel::refresh);
        m_connections << connect(shell, &MeetingsShellModel::listStoreChanged, this, &MeetingDetailTabsModel::refresh);
        MeetingTranscriptAudioPlayer* audio = shell->transcriptPlayer();
        // These three signals need one common member pointer type, since the loop deduces a single
        // type from the braced list.
        for (auto signal : {&MeetingTranscriptAudioPlayer::isAvailableChanged, &MeetingTranscriptAudioPlayer::isPlayingChanged,
                            &MeetingTranscriptAudioPlayer::durationChanged}) {
            // takePosition follows because timesText and activeTurnID are notified by
            // positionChanged, though they also depend on the duration and on availability.
            m_connections << connect(audio, signal, this, [this] {
                Q_EMIT playbackChanged();
                takePosition();
            });
        }
        m_connections << connect(audio, &MeetingTranscriptAudioPlayer::currentTimeChanged, this,
                                 &MeetingDetailTabsModel::takePosition);
    }
    // Zeroed before refresh, so a binding that rereads the position on changed does not get the
    // previous player's time.
    m_position = 0;
    refresh();
    Q_EMIT shellChanged();
    Q_EMIT playbackChanged();
    takePosition();
}

// Sole place that reads the player's clock; it emits even when the number is the same, because
// other position-bound values may have changed.
void MeetingDetailTabsModel::takePosition() {
    m_position = player() ? player()->currentTime() : 0;
    Q_EMIT positionChanged();
}

// Borrowed from the store and null without a shell or list store; the rules accept that null, so
// callers pass it on unchecked.
const MeetingListFeature::State* MeetingDetailTabsModel::state() const {
    return m_shell && m_shell->listStore() ? m_shell->listStore()->state() : nullptr;
}

MeetingTranscriptAudioPlayer* MeetingDetailTabsModel::player() const {
    return m_shell ? m_shell->transcriptPlayer() : nullptr;
}

// Derives everything from the current state instead of patching single fields, so it may be called
// at any time and in any order.
void MeetingDetailTabsModel::refresh() {
    const auto* s = state();
    View view;
    view.detailTab = MeetingDetailTabs::rawValue(Rules::detailTab(s));
    for (const MeetingTranscriptTurn& turn : Rules::detailTurns(s)) {
        // Start goes out as a double, the type playTurn takes back when a turn is clicked.
        view.turns.append(QVariantMap{{"id", turn.id},
                                      {"speakerID", turn.speakerID},
                                      {"speaker", turn.speaker},
                                      {"start", double(turn.start)},
                                      {"startText", MeetingDetailPresentation::formatTimestamp(turn.start)},
                                      {"text", turn.text},
                                      {"tone", Rules::speakerToneIndex(turn.speakerID)}});
    }
    const std::vector<MeetingTranscriptSpeaker> speakers = Rules::detailSpeakers(s);
    for (const MeetingTranscriptSpeaker& speaker : speakers) {
        view.speakers.append(QVariantMap{{"id", speaker.id},
                                         {"name", speaker.name},
                                         {"initial", Rules::speakerInitial(speaker.name)},
                                         {"tone", Rules::speakerToneIndex(speaker.id)},
                                         {"isSaving", s && s->savingSpeakerRenameIDs.contains(speaker.id)}});
    }
    // Without speakers there is nobody to rename, so no names are offered even if the directory
    // remembers some.
    view.knownNames = speakers.empty() ? QStringList() : Rules::knownSpeakerNames(speakers, m_directory.knownNames());
    view.renameError = s && s->speakerRenameError ? s->speakerRenameError->errorDescription() : QString();
    view.fallback = Rules::transcriptFallbackText(s);
    view.summary = Rules::summaryPanelText(s);
    view.taskLines = Rules::taskLines(s);
    // Equal content keeps the old lists and stays silent, so an unrelated store change does not
    // make views recreate their delegates.
    if (view == m_view) return;
    m_view = std::move(view);
    Q_EMIT changed();
    // New turns can change which one is active at an unchanged position, and activeTurnID listens
    // to positionChanged only.
    takePosition();
}

QVariantList MeetingDetailTabsModel::tabs() const {
    QVariantList tabs;
    for (const MeetingDetailTab tab : MeetingDetailTabs::allCases) {
        tabs.append(QVariantMap{{"tab", MeetingDetailTabs::rawValue(tab)}, {"title", Rules::tabTitle(tab)}});
    }
    return tabs;
}

bool MeetingDetailTabsModel::canPlay() const {
    return player() && player()->isAvailable();
}

bool MeetingDetailTabsModel::isPlaying() const {
    return player() && player()->isPlaying();
}

double MeetingDetailTabsModel::currentTime() const {
    return m_position;
}

// The floor keeps the slider's range from collapsing: a duration of 0 gives 0.1, while 95.5 stays
// 95.5.
double MeetingDetailTabsModel::sliderEnd() const {
    const double duration = player() ? player()->duration() : 0;
    return duration <= 0.1 ? 0.1 : duration;
}

QString MeetingDetailTabsModel::timesText() const {
    const double duration = player() ? player()->duration() : 0;
    return Rules::playerTimestamp(currentTime()) + QStringLiteral(" / ") + Rules::playerTimestamp(duration);
}

// Parses the turns again on each read; an empty string means that nothing is playable or that the
// first turn has not been reached.
QString MeetingDetailTabsModel::activeTurnID() const {
    if (!canPlay()) return {};
    return Rules::activeTurnID(Rules::detailTurns(state()), currentTime()).value_or(QString());
}

// An unknown tab name is dropped. The View is not touched here: the chosen tab shows once a
// refresh reads it back from the store.
void MeetingDetailTabsModel::selectTab(const QString& tab) {
    const std::optional<MeetingDetailTab> chosen = MeetingDetailTabs::fromRawValue(tab);
    if (!chosen || !m_shell || !m_shell->listStore()) return;
    m_shell->listStore()->send(MeetingListActions::DetailTabSelected{*chosen});
}

void MeetingDetailTabsModel::playTurn(double start) {
    if (canPlay()) player()->playTurn(start);
}

// Looks up the speaker by ID among the current turns; a speaker without a turn has no start, so
// nothing plays.
void MeetingDetailTabsModel::playVoice(const QString& speakerID) {
    if (!canPlay()) return;
    const std::optional<qint64> start = Rules::firstTurnStart(Rules::detailTurns(state()), speakerID);
    if (start) player()->playPreview(double(*start), 6);
}

void MeetingDetailTabsModel::togglePlayback() {
    if (canPlay()) player()->toggle();
}

void MeetingDetailTabsModel::seek(double seconds) {
    if (canPlay()) player()->seek(seconds);
}

void MeetingDetailTabsModel::rename(const QString& speakerID, const QString& name) {
    m_directory.remember(name);
    if (m_shell && m_shell->listStore()) m_shell->listStore()->send(MeetingListActions::SpeakerRenamed{speakerID, name});
    // Nothing here listens to the directory, so the refresh is explicit; it brings knownNames up
    // to date even without a list store.
    refresh();
}

} // namespace sorvel::meetings
