#include "TranscriptEdit.h"

#include "TranscriptMatch.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/ProtoData.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Settings/Preferences.h"
#include "SorvelProto/Shell/AppState.h"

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
    connect(&m_saveTimer, &QTimer::timeout, this, &TranscriptEdit::stampNow);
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
    const QUuid id = QUuid::fromString(turnID);
    for (const Turn& turn : turnsOf(item))
        if (turn.id == id) return text(turn);
    return {};
}

void TranscriptEdit::remember(const Turn& turn, int item) {
    QHash<QUuid, QString>& origins = m_origins[item];
    if (!origins.contains(turn.id)) origins.insert(turn.id, turn.text);
}

void TranscriptEdit::setEdited(QHash<QUuid, QString> edited) {
    if (edited == m_edited) return;
    m_edited = std::move(edited);
    ++m_editedRevision;
    Q_EMIT editedChanged();
}

void TranscriptEdit::setSavedAt(std::optional<QString> at) {
    if (at == m_savedAt) return;
    m_savedAt = std::move(at);
    Q_EMIT savedAtChanged();
}

void TranscriptEdit::stampNow() {
    setSavedAt(clockNow());
}

void TranscriptEdit::save() {
    m_saveTimer.start();
}

void TranscriptEdit::update(const Turn& turn, const QString& text) {
    remember(turn, openRecord());
    QHash<QUuid, QString> edited = m_edited;
    if (text == turn.text) edited.remove(turn.id);
    else edited.insert(turn.id, text);
    // A field that only loaded the turn's text changed nothing: no edit time for it.
    if (edited == m_edited) return;
    setEdited(std::move(edited));
    save();
}

void TranscriptEdit::type(int item, const QString& turnID, const QString& draft) {
    const QUuid id = QUuid::fromString(turnID);
    for (const Turn& turn : turnsOf(item)) {
        if (turn.id != id) continue;
        update(turn, draft);
        if (inLibrary(item)) m_library.updateTurn(item, id, draft);
        return;
    }
}

void TranscriptEdit::replaceAll() {
    if (!TranscriptMatch::searchable(m_find)) return;
    const int selected = openRecord();
    const bool stored = inLibrary(selected);
    const QHash<QUuid, QString> snapshot = m_edited;
    QHash<QUuid, QString> before;
    QHash<QUuid, QString> edited = m_edited;
    for (const Turn& turn : turnsOf(selected)) {
        const QString current = text(turn);
        if (TranscriptMatch::count(current, m_find) == 0) continue;
        const QString replaced = TranscriptMatch::replaced(current, m_find, m_replace);
        before.insert(turn.id, current);
        remember(turn, selected);
        edited.insert(turn.id, replaced);
        if (stored) m_library.updateTurn(selected, turn.id, replaced);
    }
    if (before.isEmpty()) {
        app().showNotice(QStringLiteral("«") + m_find + QStringLiteral("» в этой записи не нашлось"));
        return;
    }
    // The edits as the replacement left them: a turn whose edit differs from this later was typed
    // into since, and its undo keeps that typing (in the library and on screen).
    const QHash<QUuid, QString> left = edited;
    setEdited(std::move(edited));
    stampNow();
    Sound::mark.tap();
    const QString find = m_find;
    QPointer<TranscriptEdit> self(this);
    app().registerUndo(
        QStringLiteral("замену «") + find + QStringLiteral("» на «") + m_replace + QStringLiteral("»"),
        [self, find, selected, stored, snapshot, before, left] {
            if (!self) return;
            const QHash<QUuid, QString>& now = self->m_edited;
            const auto typedSince = [&](const QUuid& turn) {
                return now.contains(turn) != left.contains(turn) || now.value(turn) != left.value(turn);
            };
            QHash<QUuid, QString> restored = snapshot;
            QSet<QUuid> touched(now.keyBegin(), now.keyEnd());
            touched.unite(QSet<QUuid>(left.keyBegin(), left.keyEnd()));
            for (const QUuid& turn : touched) {
                if (!typedSince(turn)) continue;
                if (const auto later = now.constFind(turn); later != now.cend()) restored.insert(turn, *later);
                else restored.remove(turn);
            }
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (stored && !typedSince(it.key())) self->m_library.updateTurn(selected, it.key(), it.value());
            self->setEdited(std::move(restored));
            self->stampNow();
            Trace::write(Trace::Kind::action, QStringLiteral("отменил замену «") + find +
                                                  QStringLiteral("» - реплик ") + QString::number(before.size()));
        });
}

void TranscriptEdit::revert(int item) {
    const auto origins = m_origins.constFind(item);
    if (inLibrary(item) && origins != m_origins.cend() && !origins->isEmpty()) {
        for (auto it = origins->cbegin(); it != origins->cend(); ++it) m_library.updateTurn(item, it.key(), it.value());
        Trace::write(Trace::Kind::action,
                     QStringLiteral("вернул оригинал расшифровки - реплик ") + QString::number(origins->size()));
    }
    m_origins.remove(item);
    setEdited({});
    m_saveTimer.stop();
    setSavedAt(std::nullopt);
    Sound::remove.play();
}

} // namespace sorvel::proto
