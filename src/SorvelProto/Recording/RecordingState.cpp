/*
 * Holds the live state of a recording and tells its views about changes. Setters pass through one
 * helper or the same compare-then-store pattern, so a signal follows only a real change. Marks and
 * screenshots are edited as copies and handed back to the setters, and each group of fields shares
 * one signal. The undo methods rebuild the "last" values from what remains.
 */
#include "Recording/RecordingState.h"

#include "Library/Plural.h"
#include "Journal/Trace.h"
#include "Recording/RecordingHooks.h"
#include "Services/Preferences.h"

#include <QJSEngine>
#include <QTimer>

namespace sorvel::proto {

namespace {

// Stores the value before emitting, so a handler that reads the state back sees the new one.
// Callers must pass a changed copy: editing the field in place would make the comparison equal and
// suppress the signal.
template <typename T, typename Signal>
void assignRecordingField(RecordingState* state, T& field, T value, Signal changed) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT(state->*changed)();
}

} // namespace

RecordingState::RecordingState(bool demo, QObject* parent)
    : QObject(parent)
    , m_isRecording(demo) {}

RecordingState& RecordingState::shared() {
    // The demo preference is read once, on the first call. The object is never deleted, so
    // references to it stay valid until the process ends.
    static RecordingState* state =
        new RecordingState(Preferences::flag(QStringLiteral("sorvel.proto.widget.demo"), false));
    return *state;
}

RecordingState* RecordingState::create(QQmlEngine*, QJSEngine*) {
    // Without C++ ownership the QML engine could delete an object that C++ callers still use.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString RecordingState::clock(int seconds) {
    // 75 gives "01:15" and 3599 gives "59:59"; 3675 takes the next line and gives "1:01:15".
    if (seconds < 3600) return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
    return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void RecordingState::setRecording(bool recording) {
    assignRecordingField(this, m_isRecording, recording, &RecordingState::isRecordingChanged);
}

void RecordingState::setPaused(bool paused) {
    assignRecordingField(this, m_isPaused, paused, &RecordingState::isPausedChanged);
}

void RecordingState::setSeconds(int seconds) {
    assignRecordingField(this, m_seconds, seconds, &RecordingState::secondsChanged);
}

void RecordingState::setAgentSessionID(std::optional<QString> id) {
    assignRecordingField(this, m_agentSessionID, std::move(id), &RecordingState::agentSessionIDChanged);
}

void RecordingState::setMarkSeconds(QList<int> seconds) {
    assignRecordingField(this, m_markSeconds, std::move(seconds), &RecordingState::marksChanged);
}

void RecordingState::setMarkNotes(Notes notes) {
    assignRecordingField(this, m_markNotes, std::move(notes), &RecordingState::marksChanged);
}

void RecordingState::setLastShot(std::optional<QString> path) {
    assignRecordingField(this, m_lastShot, std::move(path), &RecordingState::shotsChanged);
}

void RecordingState::setLastShotSecond(std::optional<int> second) {
    assignRecordingField(this, m_lastShotSecond, second, &RecordingState::shotsChanged);
}

void RecordingState::setShotBusy(bool busy) {
    assignRecordingField(this, m_shotBusy, busy, &RecordingState::shotsChanged);
}

void RecordingState::setShotFiles(Shots shots) {
    assignRecordingField(this, m_shotFiles, std::move(shots), &RecordingState::shotsChanged);
}

void RecordingState::setLastMark(std::optional<int> second) {
    assignRecordingField(this, m_lastMark, second, &RecordingState::marksChanged);
}

QVariantList RecordingState::markRows() const {
    QVariantList rows;
    for (int second : m_markSeconds)
        rows.append(second);
    return rows;
}

QString RecordingState::markCountText(qsizetype marks) {
    if (marks < 1) return {};
    return QString::number(marks) + QLatin1Char(' ') +
           plural(marks, QStringLiteral("отметка"), QStringLiteral("отметки"), QStringLiteral("отметок"));
}

// Shots are keyed by second, so two taken within the same second count once. Before any shot the
// time reads "00:00"; hasShot tells the two cases apart.
QString RecordingState::shotTimeText() const {
    QString text = clock(m_lastShotSecond.value_or(0));
    if (m_shotFiles.size() >= 2) text += QStringLiteral(" · всего: ") + QString::number(m_shotFiles.size());
    return text;
}

void RecordingState::mark() {
    if (!m_isRecording || m_isPaused) return;
    const int second = m_seconds;
    if (m_markSeconds.contains(second)) return;
    QList<int> marks = m_markSeconds;
    marks.append(second);
    setMarkSeconds(std::move(marks));
    // The hook runs from the event loop, after this method has returned. It gets the captured
    // second even if the clock has moved on, and is dropped if this object is destroyed first.
    QTimer::singleShot(0, this, [second] {
        if (const auto& note = RecordingHooks::shared().noteMark) note(second);
    });
    setLastMark(second);
}

QString RecordingState::noteOf(int second) const {
    const auto found = m_markNotes.find(second);
    return found == m_markNotes.end() ? QString() : found->second;
}

void RecordingState::setNote(int second, const QString& note) {
    // Notes exist only for marked seconds, so a late edit for a mark already undone is ignored.
    if (!m_isRecording || !m_markSeconds.contains(second)) return;
    Notes notes = m_markNotes;
    if (note.isEmpty())
        notes.erase(second);
    else
        notes[second] = note;
    setMarkNotes(std::move(notes));
}

void RecordingState::undoLastShot() {
    if (!m_isRecording || !m_lastShotSecond || !m_lastShot) return;
    const int second = *m_lastShotSecond;
    const auto found = m_shotFiles.find(second);
    // The last path must still be the one filed under its second; otherwise nothing is removed.
    if (found == m_shotFiles.end() || found->second != *m_lastShot) return;
    Shots shots = m_shotFiles;
    shots.erase(second);
    if (shots.empty()) {
        setShotFiles(std::move(shots));
        // The path is cleared before the second, so hasShot is already false when the time falls
        // back to zero.
        setLastShot(std::nullopt);
        setLastShotSecond(std::nullopt);
    } else {
        // The map is ordered by second, so its final entry is the latest one left: with shots at
        // 10, 75 and 130, undoing 130 makes 75 the last. Path and second are copied out before the
        // map is moved away.
        const auto newest = std::prev(shots.end());
        const QString path = newest->second;
        const int at = newest->first;
        setShotFiles(std::move(shots));
        setLastShot(path);
        setLastShotSecond(at);
    }
    Trace::write(Trace::Kind::action, QStringLiteral("снимок убран из транскрипта на ") + clock(second));
}

void RecordingState::undoLastMark() {
    if (!m_isRecording || !m_lastMark) return;
    const int second = *m_lastMark;
    QList<int> marks = m_markSeconds;
    marks.removeAll(second);
    Notes notes = m_markNotes;
    notes.erase(second);
    // Passed as a copy because the list is read again below. Marks keep the order they were added
    // in, so with 12, 40 and 95, undoing 95 makes 40 the last, and repeated calls walk back until
    // none is left.
    setMarkSeconds(marks);
    setMarkNotes(std::move(notes));
    setLastMark(marks.isEmpty() ? std::nullopt : std::optional<int>(marks.last()));
}

void RecordingState::setStartNotice(QString notice) {
    if (m_startNotice == notice) return;
    m_startNotice = std::move(notice);
    Q_EMIT startNoticeChanged();
}

} // namespace sorvel::proto
