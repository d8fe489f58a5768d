/*
 * Keeps the user's corrections of meeting summaries by item, both in memory and in one file, and
 * carries them over to the library's digests. A correction goes from begin through the draft to
 * save, and forget takes it away again; both register an undo that restores the digest, the map
 * and the file. The map is replaced only through setEdits, so the revision and the signal follow
 * each change. Every write stores the whole map, after an unreadable file has been moved aside.
 */
#include "SorvelProto/Summary/SummaryEdits.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

QString editsPath() {
    return storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + SummaryEdits::fileName;
}

void showEditsNotice(const QString& text) {
    if (const auto& show = SummaryHooks::shared().showNotice) show(text);
}

// With no hook set, the revert is dropped and the change simply has no undo.
void registerEditsUndo(const QString& title, std::function<void()> revert) {
    if (const auto& add = SummaryHooks::shared().registerUndo) add(title, std::move(revert));
}

} // namespace

SummaryEdits::SummaryEdits(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library) {
    restore();
}

SummaryEdits& SummaryEdits::shared() {
    // Allocated once and never deleted, so references to it hold until the process ends.
    static SummaryEdits* edits = new SummaryEdits(Library::shared());
    return *edits;
}

// The flag and the map are cleared before restore, which returns early on a missing or unreadable
// file and would otherwise leave the earlier corrections in place.
void SummaryEdits::reopen() {
    setEditing(std::nullopt);
    setDraft({});
    m_unusable = false;
    setEdits({});
    restore();
}

SummaryEdits* SummaryEdits::create(QQmlEngine*, QJSEngine*) {
    // QML would otherwise take ownership of the singleton and delete it with the engine, while C++
    // code still uses the same object.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QVariant SummaryEdits::editingForViews() const {
    return m_editing ? QVariant(*m_editing) : QVariant();
}

void SummaryEdits::setEditing(std::optional<qint64> item) {
    if (m_editing == item) return;
    m_editing = item;
    Q_EMIT editingChanged();
}

void SummaryEdits::setDraft(const QString& draft) {
    if (m_draft == draft) return;
    m_draft = draft;
    Q_EMIT draftChanged();
}

void SummaryEdits::setEdits(Edits edits) {
    m_byItem = std::move(edits);
    // Raised before the signal, so handlers already see the new revision.
    ++m_revision;
    Q_EMIT byItemChanged();
}

QString SummaryEdits::text(qint64 item) const {
    const auto found = m_byItem.find(item);
    return found == m_byItem.end() ? QString() : found->second.text;
}

int SummaryEdits::count(qint64 item) const {
    const auto found = m_byItem.find(item);
    return found == m_byItem.end() ? 0 : int(found->second.count);
}

void SummaryEdits::begin(qint64 item, const QString& current) {
    setEditing(item);
    const auto found = m_byItem.find(item);
    // An existing correction takes precedence over the text passed in.
    setDraft(found == m_byItem.end() ? current : found->second.text);
}

void SummaryEdits::cancel() {
    setEditing(std::nullopt);
    setDraft({});
}

void SummaryEdits::save() {
    if (!m_editing) return;
    // The item and text are copied out first, because cancel clears both. An empty draft just
    // closes the editor: an earlier correction stays as it was.
    const qint64 item = *m_editing;
    const QString text = m_draft.trimmed();
    cancel();
    if (text.isEmpty()) return;
    const auto found = m_byItem.find(item);
    const std::optional<Edit> previous =
        found == m_byItem.end() ? std::nullopt : std::optional<Edit>(found->second);
    // Saving the same text again raises no count, writes no file and adds no undo.
    if (previous && previous->text == text) return;

    // The first correction has count 1, the next 2. The machine text is carried along from the
    // previous correction, so after several edits it is still the text from before the first.
    Edit edit{text, previous ? previous->count + 1 : 1, previous ? previous->machine : std::nullopt};
    const std::optional<SorvelLink::Digest> digest = m_library.summary(int(item));
    // Taken once, before the digest carries any correction.
    if (!edit.machine && digest) edit.machine = digest->text;
    Edits next = m_byItem;
    next.insert_or_assign(item, edit);
    setEdits(std::move(next));
    // A failed write does not take the correction back: it stays in memory and still goes to the
    // library. Only the notice of success is withheld, as persist has shown its own.
    const bool written = persist();
    m_library.editSummary(text, int(item));
    if (written) showEditsNotice(saved);

    // The digest goes back to what the view shows after the undo: the previous correction, else the machine text.
    const std::optional<QString> shownBefore = previous ? std::optional<QString>(previous->text) : edit.machine;
    // With machine text A corrected to B and then to C, undoing C puts B back along with its
    // count, and undoing B restores A and erases the entry. The weak pointer lets the undo outlive
    // this object.
    registerEditsUndo(QStringLiteral("правку саммари"),
                      [self = QPointer<SummaryEdits>(this), item, previous, text, shownBefore] {
                          if (!self) return;
                          // The digest first: views redraw from it when the corrections change.
                          self->putBack(item, text, shownBefore);
                          // Starts from the map as it is at undo time, so corrections made to
                          // other items since then survive.
                          Edits back = self->m_byItem;
                          if (previous) back.insert_or_assign(item, *previous);
                          else back.erase(item);
                          self->setEdits(std::move(back));
                          self->persist();
                      });
}

void SummaryEdits::returnToMachine(qint64 item) {
    cancel();
    forget(item);
}

void SummaryEdits::forget(qint64 item) {
    const auto found = m_byItem.find(item);
    if (found == m_byItem.end()) return;
    // A copy, because setEdits replaces the map and leaves the iterator dangling, while the undo
    // needs the text, count and machine text later.
    const Edit removed = found->second;
    putBack(item, removed.text, removed.machine);
    Edits next = m_byItem;
    next.erase(item);
    setEdits(std::move(next));
    persist();

    registerEditsUndo(QStringLiteral("возврат к машинному саммари"), [self = QPointer<SummaryEdits>(this), item, removed] {
        if (!self) return;
        // Without a machine text the digest was never changed by forget, so only the map needs
        // restoring. Otherwise the roles are swapped: the machine text is expected and the
        // correction returns.
        if (removed.machine) self->putBack(item, *removed.machine, removed.text);
        Edits back = self->m_byItem;
        back.insert_or_assign(item, removed);
        self->setEdits(std::move(back));
        self->persist();
    });
}

// Writes only while the digest still shows the expected text. If it has been replaced meanwhile,
// for example by a new summary, the newer text is left alone.
void SummaryEdits::putBack(qint64 item, const QString& expected, const std::optional<QString>& text) {
    if (!text) return;
    const std::optional<SorvelLink::Digest> digest = m_library.summary(int(item));
    if (!digest || digest->text != expected) return;
    m_library.editSummary(*text, int(item));
}

void SummaryEdits::restore() {
    AtomicFile::sweep(editsPath());
    const FileBounds::Read file = FileBounds::read(editsPath(), FileBounds::Holds::summaryEdits);
    // No file is the normal state before the first correction, so it does not count as unusable.
    if (file.outcome == FileBounds::Read::Outcome::missing) return;
    const std::optional<Edits> read = file.isRead() ? decode(file.bytes) : std::optional<Edits>();
    if (!read) {
        // The file is left on disk and only marked here; the first persist moves it aside before
        // writing, so its content is not overwritten.
        m_unusable = true;
        return;
    }
    setEdits(*read);
}

bool SummaryEdits::setAsideUnusable() {
    const QString path = editsPath();
    const QString aside = path + QStringLiteral(".bad-") + QString::number(QDateTime::currentSecsSinceEpoch());
    // A file that has disappeared meanwhile counts as set aside. QFile::rename never overwrites an
    // existing target, so a name already taken makes this fail.
    if (!QFile::exists(path) || QFile::rename(path, aside)) {
        m_unusable = false;
        Trace::write(Trace::Kind::failure, QStringLiteral("правки саммари: файл %1 не читается, отложил его как %2")
                                               .arg(fileName, QFileInfo(aside).fileName()));
        return true;
    }
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("правки саммари: файл %1 не читается и не откладывается - не пишу его").arg(fileName));
    return false;
}

bool SummaryEdits::persist() {
    // After a failed move the flag stays set, so each later save tries again and writes nothing
    // until the old file is out of the way.
    if (m_unusable && !setAsideUnusable()) {
        showEditsNotice(notSaved + QStringLiteral("прежний файл правок не читается и не отложен"));
        return false;
    }
    try {
        AtomicFile::write(editsPath(), encode(m_byItem));
        return true;
    } catch (...) {
        // The map in memory is kept, so the next successful write also includes the corrections
        // that failed here.
        showEditsNotice(notSaved + describe(std::current_exception()));
        return false;
    }
}

} // namespace sorvel::proto
