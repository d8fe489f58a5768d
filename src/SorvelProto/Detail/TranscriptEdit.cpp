#include "TranscriptEdit.h"

#include "TranscriptMatch.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/ProtoData.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelProto/RootState/AppState.h"

#include <QJSEngine>
#include <QSet>
#include <QTime>

namespace sorvel::proto {

namespace {

constexpr int settleMs = 600;

QString clockNow() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

TranscriptEdit& TranscriptEdit::shared() {
    static TranscriptEdit* instance = new TranscriptEdit(Library::shared(), AppState::shared());
    return *instance;
}

TranscriptEdit* TranscriptEdit::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

TranscriptEdit::TranscriptEdit(Library& library, AppState& app, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_app(&app) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(settleMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { stamp(m_settling); });
    // The count is computed on every read; these are the changes that can move it.
    connect(this, &TranscriptEdit::findChanged, this, &TranscriptEdit::matchCountChanged);
    connect(this, &TranscriptEdit::editedChanged, this, &TranscriptEdit::matchCountChanged);
    connect(&app, &AppState::currentChanged, this, &TranscriptEdit::matchCountChanged);
    connect(&library, &Library::transcriptRevisionChanged, this, &TranscriptEdit::matchCountChanged);
    connect(&library, &Library::demoRevisionChanged, this, &TranscriptEdit::matchCountChanged);
}

AppState& TranscriptEdit::app() const {
    return *m_app;
}

void TranscriptEdit::setEditing(bool editing) {
    if (m_editing == editing) return;
    m_editing = editing;
    Q_EMIT editingChanged();
}

void TranscriptEdit::setFindOpen(bool open) {
    if (m_findOpen == open) return;
    m_findOpen = open;
    Q_EMIT findOpenChanged();
}

void TranscriptEdit::setFind(const QString& text) {
    if (m_find == text) return;
    m_find = text;
    Q_EMIT findChanged();
}

void TranscriptEdit::setReplace(const QString& text) {
    if (m_replace == text) return;
    m_replace = text;
    Q_EMIT replaceChanged();
}

QString TranscriptEdit::text(const Turn& turn) const {
    const auto found = m_edited.constFind(turn.id);
    return found == m_edited.constEnd() ? turn.text : *found;
}

int TranscriptEdit::openRecord() const {
    // The record the window shows; the lane's selection when nothing is shown.
    const int shown = app().currentID();
    return shown != 0 ? shown : app().selected();
}

bool TranscriptEdit::inLibrary(int item) const {
    return m_library.storedTurns(item).has_value();
}

QList<Turn> TranscriptEdit::turnsOf(int item) const {
    QList<Turn> turns = m_library.turns(item);
    if (turns.isEmpty() && !inLibrary(item) && Preferences::demoData()) turns = ProtoData::transcript();
    return turns;
}

int TranscriptEdit::matchCount() const {
    if (!TranscriptMatch::searchable(m_find)) return 0;
    int sum = 0;
    for (const Turn& turn : turnsOf(openRecord())) sum += TranscriptMatch::count(text(turn), m_find);
    return sum;
}

bool TranscriptEdit::isEdited(const QString& turnID) const {
    return m_edited.contains(QUuid::fromString(turnID));
}

QString TranscriptEdit::textOf(int item, const QString& turnID) const {
    const std::optional<Turn> turn = turnOf(item, QUuid::fromString(turnID));
    return turn ? text(*turn) : QString();
}

std::optional<Turn> TranscriptEdit::turnOf(int item, const QUuid& id) const {
    for (const Turn& turn : turnsOf(item))
        if (turn.id == id) return turn;
    return std::nullopt;
}

void TranscriptEdit::reset() {
    m_saveTimer.stop();
    m_settling = 0;
    m_origins.clear();
    m_savedFor.clear();
    setEditing(false);
    setFindOpen(false);
    setFind({});
    setReplace({});
    setEdited({});
    setSavedAt(std::nullopt);
}

void TranscriptEdit::remember(const Turn& turn, int item) {
    QHash<QUuid, QString>& origins = m_origins[item];
    if (!origins.contains(turn.id)) origins.insert(turn.id, turn.text);
}

void TranscriptEdit::setEdited(QHash<QUuid, QString> edited) {
    if (edited == m_edited) return;
    m_edited = std::move(edited);
    refreshTexts();
}

void TranscriptEdit::refreshTexts() {
    ++m_editedRevision;
    Q_EMIT editedChanged();
}

void TranscriptEdit::setSavedAt(std::optional<QString> at) {
    m_savedAt = std::move(at);
    // Also when the time stays: another record may have taken it.
    Q_EMIT savedAtChanged();
}

void TranscriptEdit::stamp(int item) {
    const QString now = clockNow();
    m_savedFor.insert(item, now);
    setSavedAt(now);
}

void TranscriptEdit::save(int item) {
    m_settling = item;
    m_saveTimer.start();
}

void TranscriptEdit::update(const Turn& turn, const QString& text) {
    edit(openRecord(), turn, text);
}

void TranscriptEdit::edit(int item, const Turn& turn, const QString& text) {
    remember(turn, item);
    QHash<QUuid, QString> edited = m_edited;
    if (text == turn.text) edited.remove(turn.id);
    else edited.insert(turn.id, text);
    if (edited == m_edited) return;
    setEdited(std::move(edited));
    save(item);
}

void TranscriptEdit::type(int item, const QString& turnID, const QString& draft) {
    const QUuid id = QUuid::fromString(turnID);
    const std::optional<Turn> turn = turnOf(item, id);
    if (!turn) return;
    edit(item, *turn, draft);
    if (inLibrary(item)) m_library.updateTurn(item, id, draft);
}

void TranscriptEdit::load(int item, const QString& turnID) {
    // Only remembered: what the field shows is the turn's text already, and an edit of a
    // replaced turn stays an edit (its mark, and the undo that compares against it).
    if (const std::optional<Turn> turn = turnOf(item, QUuid::fromString(turnID))) remember(*turn, item);
}

void TranscriptEdit::replaceAll() {
    if (!TranscriptMatch::searchable(m_find)) return;
    const int selected = openRecord();
    const bool stored = inLibrary(selected);
    const QHash<QUuid, QString> snapshot = m_edited;
    QHash<QUuid, QString> before;
    QHash<QUuid, QString> after;
    QHash<QUuid, QString> edited = m_edited;
    for (const Turn& turn : turnsOf(selected)) {
        const QString current = text(turn);
        if (TranscriptMatch::count(current, m_find) == 0) continue;
        const QString replaced = TranscriptMatch::replaced(current, m_find, m_replace);
        before.insert(turn.id, current);
        after.insert(turn.id, replaced);
        remember(turn, selected);
        edited.insert(turn.id, replaced);
        if (stored) m_library.updateTurn(selected, turn.id, replaced);
    }
    if (before.isEmpty()) {
        app().showNotice(QStringLiteral("«") + m_find + QStringLiteral("» в этой записи не нашлось"));
        return;
    }
    setEdited(std::move(edited));
    stamp(selected);
    Sound::mark.tap();
    const QString find = m_find;
    QPointer<TranscriptEdit> self(this);
    app().registerUndo(
        QStringLiteral("замену «") + find + QStringLiteral("» на «") + m_replace + QStringLiteral("»"),
        [self, find, selected, stored, snapshot, before, after] {
            if (!self) return;
            self->undoReplace(selected, stored, snapshot, before, after);
            Trace::write(Trace::Kind::action, QStringLiteral("отменил замену «") + find +
                                                  QStringLiteral("» - реплик ") + QString::number(before.size()));
        });
}

void TranscriptEdit::undoReplace(int item, bool stored, const QHash<QUuid, QString>& snapshot,
                                 const QHash<QUuid, QString>& before, const QHash<QUuid, QString>& after) {
    // Typing since the replacement stays, in the library and on screen. A replaced turn was typed
    // into when the text it shows is no longer the one the replacement left; any other turn when
    // its edit is no longer the one it had then.
    QHash<QUuid, QString> shown;
    for (const Turn& turn : turnsOf(item)) shown.insert(turn.id, text(turn));
    const QHash<QUuid, QString>& now = m_edited;
    const auto typedSince = [&](const QUuid& turn) {
        if (after.contains(turn)) return !shown.contains(turn) || shown.value(turn) != after.value(turn);
        return now.contains(turn) != snapshot.contains(turn) || now.value(turn) != snapshot.value(turn);
    };
    QSet<QUuid> touched(now.keyBegin(), now.keyEnd());
    touched.unite(QSet<QUuid>(snapshot.keyBegin(), snapshot.keyEnd()));
    touched.unite(QSet<QUuid>(after.keyBegin(), after.keyEnd()));
    QHash<QUuid, QString> restored = snapshot;
    for (const QUuid& turn : touched) {
        if (!typedSince(turn)) continue;
        if (const auto later = now.constFind(turn); later != now.cend()) restored.insert(turn, *later);
        else restored.remove(turn);
    }
    bool wrote = false;
    if (stored)
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (typedSince(it.key())) continue;
            m_library.updateTurn(item, it.key(), it.value());
            wrote = true;
        }
    if (restored != m_edited) setEdited(std::move(restored));
    else if (wrote) refreshTexts();
    stamp(item);
}

void TranscriptEdit::revert(int item) {
    const auto origins = m_origins.constFind(item);
    // Nothing edited: saying so, since the menu item would otherwise seem to do nothing.
    if ((origins == m_origins.cend() || origins->isEmpty()) && m_edited.isEmpty())
        return app().showNotice(QStringLiteral("Правок в этой записи нет - возвращать нечего"));
    bool wrote = false;
    if (inLibrary(item) && origins != m_origins.cend() && !origins->isEmpty()) {
        wrote = true;
        for (auto it = origins->cbegin(); it != origins->cend(); ++it) m_library.updateTurn(item, it.key(), it.value());
        Trace::write(Trace::Kind::action,
                     QStringLiteral("вернул оригинал расшифровки - реплик ") + QString::number(origins->size()));
    }
    m_origins.remove(item);
    if (!m_edited.isEmpty()) setEdited({});
    // The library's lines changed under no edit at all.
    else if (wrote) refreshTexts();
    m_saveTimer.stop();
    m_savedFor.clear();
    setSavedAt(std::nullopt);
    Sound::remove.play();
}

} // namespace sorvel::proto
