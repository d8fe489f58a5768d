/*
 * Holds one record's rows as parallel lists (turns, names, persons, texts and the prepared bounds,
 * marks and shots) in which one index means one row. Library, speaker and edit changes go through
 * rebuild(), which recomputes the lists and then updates rows in place or resets the model. Player
 * changes take a lighter path: playerMoved() refreshes the last span and positionMoved() the
 * spoken row. Both paths store the new row data before they signal a changed row, so a handler
 * calling data() reads current values. No turns are loaded while the item id is 0 or below.
 */
#include "TranscriptModel.h"

#include "DetailRules.h"
#include "Recording/RecordShots.h"
#include "TranscriptEdit.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Playback/Sound.h"

namespace sorvel::proto {

// A snapshot of one row, used by rebuildRows() to tell whether the row changed. The defaulted
// comparison covers just these fields, so a newly shown value has to be added here, and to row()
// in the same order, for its change alone to signal.
struct TranscriptModel::Row {
    QString name;
    QString person;
    QString text;
    TranscriptRules::Span bounds;
    std::optional<QString> mark;
    QString role;
    QColor color;

    bool operator==(const Row&) const = default;
};

TranscriptModel::TranscriptModel(QObject* parent)
    : TranscriptModel(Library::shared(), Playback::shared(), parent) {}

// Keeps references and takes no ownership, so the library and the playback must outlive the model.
TranscriptModel::TranscriptModel(Library& library, Playback& playback, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
    , m_playback(playback) {
    connectSources();
}

void TranscriptModel::connectSources() {
    connect(&m_library, &Library::transcriptRevisionChanged, this, &TranscriptModel::rebuild);
    connect(&m_library, &Library::demoRevisionChanged, this, &TranscriptModel::rebuild);
    connect(&SpeakerNames::shared(), &SpeakerNames::assignedChanged, this, &TranscriptModel::rebuild);
    connect(&TranscriptEdit::shared(), &TranscriptEdit::editedChanged, this, &TranscriptModel::rebuild);
    // The player's state and length change only the last row's span and the spoken row: the rows
    // are not built again for them.
    connect(&m_playback, &Playback::durationChanged, this, &TranscriptModel::playerMoved);
    // playerHolds and playerReady are computed from the player's state, so their signal goes out
    // on each state change, even when no row changes.
    connect(&m_playback, &Playback::stateChanged, this, [this] {
        Q_EMIT playerChanged();
        playerMoved();
    });
    connect(&m_playback, &Playback::positionChanged, this, &TranscriptModel::positionMoved);
}

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_turns.size());
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {{TurnIDRole, "turnID"},         {VoiceIDRole, "voiceID"},   {VoiceNameRole, "voiceName"},
            {VoiceColorRole, "voiceColor"}, {VoiceRole, "voice"},       {TextRole, "text"},
            {TimeRole, "time"},             {StartRole, "start"},       {EndRole, "end"},
            {ImportantRole, "important"},   {ImportantAtRole, "importantAt"},
            {RoleCaptionRole, "roleCaption"}, {PlayingRole, "playing"},
            {PersonRole, "person"}};
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    // The row is checked against m_turns alone; the other lists are read unchecked and must have
    // the same length.
    if (!index.isValid() || index.row() >= m_turns.size()) return {};
    const int i = index.row();
    const Turn& turn = m_turns.at(i);
    switch (role) {
    case TurnIDRole: return turn.id.toString(QUuid::WithoutBraces);
    case VoiceIDRole: return turn.voice.id;
    case VoiceNameRole: return m_names.at(i);
    case VoiceColorRole: return turn.voice.color;
    case VoiceRole:
        // Carries the name stored in the turn's voice, while VoiceNameRole gives the one
        // displayName() chose.
        return QVariantMap{{QStringLiteral("id"), turn.voice.id},
                           {QStringLiteral("name"), turn.voice.name},
                           {QStringLiteral("color"), turn.voice.color}};
    case TextRole: return m_texts.at(i);
    case TimeRole: return turn.time;
    case StartRole: return m_prepared.bounds.at(i).first;
    case EndRole: return m_prepared.bounds.at(i).second;
    case ImportantRole: return m_prepared.marks.at(i).has_value();
    case ImportantAtRole: return m_prepared.marks.at(i).value_or(QString());
    case RoleCaptionRole: return m_prepared.roles.value(turn.voice.id);
    case PlayingRole: return m_prepared.speaking == i;
    case PersonRole: return m_persons.at(i);
    default: return {};
    }
}

void TranscriptModel::setItemID(int id) {
    if (m_itemID == id) return;
    m_itemID = id;
    Q_EMIT itemIDChanged();
    // Both player properties compare the player's state with the item id, so a new id can change
    // them while the player stands still. The rows still belong to the previous record until
    // rebuild() below has run.
    Q_EMIT playerChanged();
    rebuild();
}

bool TranscriptModel::playerHolds() const {
    return DetailRules::playerHolds(m_playback.state(), m_itemID);
}

bool TranscriptModel::playerReady() const {
    return DetailRules::playerReady(m_playback.state(), m_itemID);
}

// A name assigned in SpeakerNames counts only while the record has no stored turns; with stored
// turns the voice's own name is shown. Reads m_storedTurns, which must be up to date before the
// call.
QString TranscriptModel::displayName(const Turn& turn) const {
    if (m_storedTurns) return turn.voice.name;
    return SpeakerNames::shared().name(turn.voice.id).value_or(turn.voice.name);
}

QString TranscriptModel::personOf(const Turn& turn) const {
    const std::optional<QUuid> person = m_library.speakerPerson(turn.voice.id, m_itemID);
    return person ? person->toString(QUuid::WithoutBraces) : QString();
}

// Gathers what TranscriptRules needs into one value, so that the rules themselves never reach for
// the library or the player. A hook that is not set leaves its field at the default, and prepare()
// then yields no marks or role captions.
TranscriptRules::Sources TranscriptModel::sources() const {
    TranscriptRules::Sources sources;
    // Another record's audio says nothing about this one: no span reaches its length, no row is spoken.
    if (m_playback.state().itemID == m_itemID) {
        sources.state = m_playback.state();
        sources.duration = m_playback.duration();
        sources.position = m_playback.position();
    }
    sources.edited = TranscriptEdit::shared().edited();
    const LibraryHooks& hooks = LibraryHooks::shared();
    if (hooks.recordMarks) sources.marks = hooks.recordMarks(m_itemID);
    if (hooks.people.project) sources.project = hooks.people.project(m_itemID);
    // The lambda captures the id and the library pointer instead of the model, so it keeps
    // answering for this record.
    const int item = m_itemID;
    Library* library = &m_library;
    sources.personOf = [library, item](int voice) { return library->speakerPerson(voice, item); };
    if (hooks.people.roles)
        sources.roleOf = [roles = hooks.people.roles](const QUuid& person, const std::optional<QString>& project)
            -> std::optional<std::pair<QString, QString>> {
            const auto role = PersonRole::of(roles(person), project);
            if (!role) return std::nullopt;
            return std::pair{role->title, role->project};
        };
    return sources;
}

// Reads the current members, so the same call gives the old row before rebuildRows() swaps the
// lists and the new row after.
TranscriptModel::Row TranscriptModel::row(int i) const {
    return {m_names.at(i), m_persons.at(i), m_texts.at(i), m_prepared.bounds.at(i), m_prepared.marks.at(i),
            m_prepared.roles.value(m_turns.at(i).voice.id), m_turns.at(i).voice.color};
}

void TranscriptModel::rebuild() {
    Trace::busy(QStringLiteral("расшифровка · отрисовка списка реплик"), [this] { rebuildRows(); });
}

// Runs prepare() on the last turn alone, which treats it as the last one and so gives the same
// span as a full pass. A 20-word turn at 60 s ends at 64 while the duration is 0, and at 66.4 once
// a duration of 300 is known.
void TranscriptModel::playerMoved() {
    // There is no last row to take from an empty list, so only the spoken row is cleared.
    if (m_turns.isEmpty()) return setSpeaking(std::nullopt);
    const TranscriptRules::Sources from = sources();
    // The last row's span is the only one the recording's length bounds.
    const TranscriptRules::Span span = TranscriptRules::prepare({m_turns.constLast()}, from).bounds.constFirst();
    const int row = int(m_turns.size()) - 1;
    if (span != m_prepared.bounds.at(row)) {
        m_prepared.bounds[row] = span;
        // The start comes from the turn's time and does not depend on the duration, so only the
        // end is signalled.
        Q_EMIT dataChanged(index(row), index(row), {EndRole});
        raiseRevision();
    }
    // Comes after the new span is stored, since the end of that span decides whether the last row
    // is spoken.
    positionMoved();
}

void TranscriptModel::rebuildRows() {
    const QList<Turn> turns = m_itemID > 0 ? m_library.turns(m_itemID) : QList<Turn>{};
    const TranscriptRules::Sources from = sources();
    TranscriptRules::Prepared prepared = TranscriptRules::prepare(turns, from);
    // Must be set before the loop below, because displayName() reads it.
    m_storedTurns = m_library.storedTurns(m_itemID).has_value();
    QList<QString> names, persons, texts;
    names.reserve(turns.size());
    persons.reserve(turns.size());
    texts.reserve(turns.size());
    for (const Turn& turn : turns) {
        names.append(displayName(turn));
        persons.append(personOf(turn));
        texts.append(DetailRules::currentText(turn, from.edited));
    }

    bool sameRows = turns.size() == m_turns.size();
    // Rows count as the same only when the ids agree in the same order; one turn added, removed or
    // moved leads to the reset branch.
    for (qsizetype i = 0; sameRows && i < turns.size(); ++i) sameRows = turns.at(i).id == m_turns.at(i).id;
    // Saved here because m_prepared is overwritten in both branches.
    const std::optional<int> wasSpeaking = m_prepared.speaking;
    if (sameRows) {
        // The old rows have to be captured before any list is replaced, since row() reads the
        // members.
        QList<Row> before;
        before.reserve(m_turns.size());
        for (int i = 0; i < m_turns.size(); ++i) before.append(row(i));
        m_turns = turns;
        m_names = std::move(names);
        m_persons = std::move(persons);
        m_texts = std::move(texts);
        // Screenshot windows have no role of their own, so a change in them raises the revision
        // without signalling a row.
        bool changed = prepared.shots != m_prepared.shots;
        m_prepared = std::move(prepared);
        for (int i = 0; i < m_turns.size(); ++i) {
            // Being spoken is not part of Row. It signals the row but does not raise the revision:
            // when speech moves from row 2 to row 3, those two signal and the texts are not asked
            // for again.
            const bool spokenChanged = (wasSpeaking == i) != (m_prepared.speaking == i);
            const bool rowChanged = before.at(i) != row(i);
            changed = changed || rowChanged;
            if (spokenChanged || rowChanged) Q_EMIT dataChanged(index(i), index(i));
        }
        if (changed) raiseRevision();
    } else {
        // All lists are replaced between begin and end, so views read them again only when their
        // lengths agree.
        beginResetModel();
        m_turns = turns;
        m_names = std::move(names);
        m_persons = std::move(persons);
        m_texts = std::move(texts);
        m_prepared = std::move(prepared);
        endResetModel();
        Q_EMIT countChanged();
        raiseRevision();
    }
    if (wasSpeaking != m_prepared.speaking) Q_EMIT speakingChanged();

    const auto state = m_library.processingState(m_itemID);
    m_dropped = m_library.dropped(m_itemID);
    // A record without a processing state counts as having no failure and not emptied by the
    // filter. The turns are not considered, so the cause means something only when there are none.
    m_cause = TranscriptRules::emptyCause(state ? state->failure : std::nullopt,
                                          state && state->emptiedByFilter.value_or(false), m_dropped);
    Q_EMIT droppedChanged();
}

// Runs on each position change; setSpeaking() returns early while the same row is spoken, so most
// calls inside a long turn signal nothing.
void TranscriptModel::positionMoved() {
    if (!playerReady()) return setSpeaking(std::nullopt);
    setSpeaking(TranscriptRules::speaking(m_prepared.bounds, m_playback.position()));
}

void TranscriptModel::setSpeaking(std::optional<int> speaking) {
    if (speaking == m_prepared.speaking) return;
    const std::optional<int> was = m_prepared.speaking;
    m_prepared.speaking = speaking;
    const QList<int> playing{PlayingRole};
    // The new value is already stored, so the old row reads as silent and the new one as playing.
    // The old index is checked against the list before it is signalled.
    if (was && *was < m_turns.size()) Q_EMIT dataChanged(index(*was), index(*was), playing);
    if (speaking) Q_EMIT dataChanged(index(*speaking), index(*speaking), playing);
    Q_EMIT speakingChanged();
}

void TranscriptModel::raiseRevision() {
    ++m_revision;
    Q_EMIT revisionChanged();
}

QString TranscriptModel::emptySymbol() const {
    return TranscriptRules::emptyText(m_cause).symbol;
}

QString TranscriptModel::emptyTitle() const {
    return TranscriptRules::emptyText(m_cause).title;
}

QString TranscriptModel::emptySentence() const {
    return TranscriptRules::emptyText(m_cause).sentence;
}

// Gives both the raw start in seconds, which preview() takes, and a rounded clock for display.
// Fragments without text are not struck, because their content is a notice and not words that were
// removed.
QVariantList TranscriptModel::droppedRows(const QList<TranscriptRules::Dropped>& segments) {
    QVariantList rows;
    for (const auto& segment : segments)
        rows.append(QVariantMap{
            {QStringLiteral("label"), TranscriptRules::reasonLabel(segment.reason)},
            {QStringLiteral("content"), TranscriptRules::droppedContent(segment)},
            {QStringLiteral("html"), TranscriptRules::droppedHtml(segment)},
            {QStringLiteral("struck"), segment.reason.kind != TranscriptRules::Dropped::Reason::Kind::noText},
            {QStringLiteral("start"), segment.start},
            {QStringLiteral("clock"), TranscriptRules::droppedClock(segment.start)},
        });
    return rows;
}

QVariantList TranscriptModel::inventedRows() const {
    return droppedRows(TranscriptRules::invented(m_dropped));
}

QVariantList TranscriptModel::withoutTextRows() const {
    return droppedRows(TranscriptRules::withoutText(m_dropped));
}

// Counts words in the same m_texts entry that highlightedText() marks, so the index returned here
// fits that text.
int TranscriptModel::wordAt(int row, double position) const {
    if (row < 0 || row >= m_turns.size() || m_prepared.speaking != row) return -1;
    const auto& [start, end] = m_prepared.bounds.at(row);
    return DetailRules::spokenWord(int(DetailRules::spokenWords(m_texts.at(row)).size()), position, start, end);
}

QString TranscriptModel::highlightedText(int row, int word, const QString& ink, const QString& accent,
                                         const QString& dim) const {
    if (row < 0 || row >= m_turns.size()) return {};
    return DetailRules::highlighted(m_texts.at(row), word, ink, accent, dim);
}

// Starts at the same second as playFromTime(), because the span's start is also read from the
// turn's time with 0 as the fallback. The difference is the condition: this one needs the player
// ready, the other only needs it to hold the record.
void TranscriptModel::playFromText(int row) {
    if (row < 0 || row >= m_turns.size() || !playerReady()) return;
    m_playback.playTurn(m_prepared.bounds.at(row).first);
}

void TranscriptModel::playFromTime(int row) {
    if (row < 0 || row >= m_turns.size() || !playerHolds()) return;
    m_playback.playTurn(Playback::secondsIfKnown(m_turns.at(row).time).value_or(0));
}

void TranscriptModel::preview(double start) {
    if (!playerHolds()) return;
    m_playback.playPreview(start);
}

// The window is wider than the spoken span: it runs to the next turn's start, from 0 for the first
// row and without a real end for the last.
QVariantList TranscriptModel::shotsOf(int row) const {
    if (row < 0 || row >= m_prepared.shots.size()) return {};
    const TranscriptRules::Span window = m_prepared.shots.at(row);
    return RecordShots::shared().list(m_itemID, window.first, window.second);
}

} // namespace sorvel::proto
