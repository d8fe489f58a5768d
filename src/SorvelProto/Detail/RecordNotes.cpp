#include "RecordNotes.h"

#include "Recording/RecordShots.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/People/StoreFile.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultNode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::proto {

namespace {

constexpr int saveMs = 600;
constexpr int mirrorMs = 900;

QString storePath() {
    return StoreFile::path(QString::fromLatin1(RecordNotes::fileName));
}

QHash<qint64, QString> members(const QJsonObject& object) {
    QHash<qint64, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (const auto id = RecordShots::parseKey(it.key()); id && it.value().isString()) out.insert(*id, it.value().toString());
    return out;
}

QJsonObject object(const QHash<qint64, QString>& values) {
    QJsonObject out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) out.insert(QString::number(it.key()), it.value());
    return out;
}

QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

RecordNotes& RecordNotes::shared() {
    static RecordNotes* instance = new RecordNotes(
        Library::shared(), {vault::VaultLocationStore::live(), [] { NotesState::shared().load(); },
                            [](const QString& text) { TransientNotice::show(text); }});
    return *instance;
}

RecordNotes* RecordNotes::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

RecordNotes::RecordNotes(Library& library, Surroundings around, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_around(std::move(around)) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &RecordNotes::persist);
    m_mirrorTimer.setSingleShot(true);
    m_mirrorTimer.setTimerType(Qt::PreciseTimer);
    m_mirrorTimer.setInterval(mirrorMs);
    connect(&m_mirrorTimer, &QTimer::timeout, this, &RecordNotes::mirrorPending);
    restore();
}

std::optional<QString> RecordNotes::fileOf(qint64 item) const {
    const auto found = m_fileByItem.constFind(item);
    if (found == m_fileByItem.cend()) return std::nullopt;
    return *found;
}

std::optional<RecordNotes::Conflict> RecordNotes::conflict(qint64 item) const {
    const auto found = m_conflicts.constFind(item);
    if (found == m_conflicts.cend()) return std::nullopt;
    return *found;
}

QByteArray RecordNotes::encode(const QHash<qint64, QString>& notes, const QHash<qint64, QString>& files,
                               const QHash<qint64, QString>& synced) {
    // QJsonObject keeps its members sorted and leaves "/" unescaped.
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), object(files)},
                                     {QStringLiteral("notes"), object(notes)},
                                     {QStringLiteral("synced"), object(synced)}})
        .toJson(QJsonDocument::Indented);
}

void RecordNotes::restore() {
    const QString path = storePath();
    AtomicFile::sweep(path);
    if (!QFileInfo::exists(path)) return;
    const FileBounds::Read read = FileBounds::read(path, FileBounds::Holds::recordNotes);
    if (read.outcome == FileBounds::Read::Outcome::unreadable) {
        m_readBroken = true;
        Trace::write(Trace::Kind::failure, QStringLiteral("заметки к записям: файл не читается - не сохраняю поверх"));
        return;
    }
    const std::optional<QJsonValue> document = read.isRead() ? json::tryParseQt(read.bytes) : std::nullopt;
    const QJsonObject root = document ? document->toObject() : QJsonObject();
    const bool decodes = document && document->isObject() && root.value(QStringLiteral("notes")).isObject() &&
                         (!root.contains(QStringLiteral("files")) || root.value(QStringLiteral("files")).isObject());
    if (!decodes) {
        m_readBroken = true;
        const QFileInfo info(path);
        QFile::copy(path, info.absolutePath() + QStringLiteral("/proto-record-notes.broken-") +
                              QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".json"));
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("заметки к записям: файл сломан - отложил копию, не сохраняю поверх"));
        return;
    }
    m_byItem = members(root.value(QStringLiteral("notes")).toObject());
    m_fileByItem = members(root.value(QStringLiteral("files")).toObject());
    // Absent from a store an earlier build wrote: a file that differs from its note is then a conflict.
    m_synced = members(root.value(QStringLiteral("synced")).toObject());
}

void RecordNotes::setNote(qint64 item, std::optional<QString> text) {
    if (text) m_byItem.insert(item, *text);
    else m_byItem.remove(item);
    ++m_revision;
    Q_EMIT changed();
}

void RecordNotes::set(const QString& text, int item) {
    if (text.trimmed().isEmpty()) {
        if (!m_byItem.contains(item)) return;
        setNote(item, std::nullopt);
    } else {
        if (const auto found = m_byItem.constFind(item); found != m_byItem.cend() && *found == text) return;
        setNote(item, text);
    }
    persistSoon();
    mirrorSoon(item);
}

void RecordNotes::forget(int item) {
    if (!m_byItem.contains(item)) return;
    // A mirror still waiting would empty the file: the person deleted the record, not its note,
    // and an undo writes the note back through set().
    m_mirrorPending.remove(item);
    setNote(item, std::nullopt);
    persist();
}

void RecordNotes::persistSoon() {
    m_saveTimer.start();
}

void RecordNotes::persist() {
    m_saveTimer.stop();
    if (m_readBroken) {
        Trace::write(Trace::Kind::failure, QStringLiteral("заметки к записям: не сохраняю - файл на диске не прочитался"));
        return;
    }
    try {
        AtomicFile::write(storePath(), encode(m_byItem, m_fileByItem, m_synced));
    } catch (const SorvelError& error) {
        if (m_around.showNotice) m_around.showNotice(QStringLiteral("Заметка не сохранилась: ") + error.userText());
    } catch (const std::exception& error) {
        if (m_around.showNotice)
            m_around.showNotice(QStringLiteral("Заметка не сохранилась: ") + QString::fromLocal8Bit(error.what()));
    }
}

void RecordNotes::mirrorSoon(qint64 item) {
    // Every record changed within the wait is mirrored, not only the last one.
    m_mirrorPending.insert(item);
    m_mirrorTimer.start();
}

void RecordNotes::mirrorPending() {
    const QSet<qint64> items = std::exchange(m_mirrorPending, {});
    for (const qint64 item : items) mirror(item);
}

std::optional<QString> RecordNotes::mirrorFile(qint64 item, const QString& root) const {
    const auto recorded = fileOf(item);
    if (!recorded) return std::nullopt;
    const QFileInfo file(*recorded);
    const QString canonical = file.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // After a change of the notes root, or through a link, the stored path may lead anywhere:
    // only a plain file inside the current root is written into.
    if (canonical.isEmpty() || canonicalRoot.isEmpty() || !QFileInfo(canonical).isFile()) return std::nullopt;
    if (!canonical.startsWith(canonicalRoot + QLatin1Char('/'))) return std::nullopt;
    return *recorded;
}

QString RecordNotes::notesRoot() const {
    return m_around.location.rootURL ? m_around.location.rootURL() : vault::VaultLocationStore::defaultRootURL();
}

void RecordNotes::mirror(qint64 item) {
    const QString root = notesRoot();
    if (const auto file = mirrorFile(item, root)) return writeInto(item, *file);
    const QString text = m_byItem.value(item);
    if (text.trimmed().isEmpty()) return;
    QString name = QStringLiteral("Заметка к записи");
    for (const Item& record : m_library.items())
        if (record.id == item) {
            name = record.title;
            break;
        }
    QString created;
    try {
        created = vault::VaultFileService().createNote(root, name, text);
    } catch (const std::exception&) {
        Trace::write(Trace::Kind::failure, QStringLiteral("заметка записи: файл в папке заметок не создался"));
        return;
    }
    m_fileByItem.insert(item, created);
    settle(item, digest(text.toUtf8()));
    if (m_around.reloadNotes) m_around.reloadNotes();
    Trace::write(Trace::Kind::state, QStringLiteral("заметка записи легла в папку заметок"));
}

RecordNotes::Look RecordNotes::look(qint64 item, const QByteArray& bytes) const {
    Look out{Verdict::conflict, digest(bytes), vault::VaultFileService::decodeNote(bytes)};
    const QString mine = digest(m_byItem.value(item).toUtf8());
    const auto synced = m_synced.constFind(item);
    const bool known = synced != m_synced.cend();
    if (known && out.digest == *synced) out.verdict = Verdict::unchanged;
    else if (out.digest == mine) out.verdict = Verdict::alike;
    // Only the file changed: the other program's edit is the newest text. Without a last sync
    // (a store of an earlier build) nobody can tell which side changed.
    else if (known && out.text && mine == *synced) out.verdict = Verdict::takeIn;
    return out;
}

void RecordNotes::writeInto(qint64 item, const QString& file) {
    const vault::VaultFileService files;
    QByteArray bytes;
    try {
        bytes = files.readFile(file);
    } catch (const vault::VaultFileError&) {
        // What cannot be read is not written over either.
        return raise(item, {file, false});
    }
    const Look found = look(item, bytes);
    switch (found.verdict) {
    case Verdict::unchanged:
        break;
    case Verdict::alike:
        return settle(item, found.digest);
    case Verdict::takeIn:
        return takeIn(item, *found.text, found.digest);
    case Verdict::conflict:
        return raise(item, {file, found.text.has_value()});
    }
    const QString text = m_byItem.value(item);
    try {
        files.writeNote(text, file);
    } catch (const std::exception&) {
        // The note stays in the store and the file as it was; the next change writes again.
        return;
    }
    settle(item, digest(text.toUtf8()));
    if (m_around.reloadNotes) m_around.reloadNotes();
}

void RecordNotes::settle(qint64 item, const QString& digest) {
    settleConflict(item);
    if (const auto found = m_synced.constFind(item); found != m_synced.cend() && *found == digest) return;
    m_synced.insert(item, digest);
    // Kept with the note, so after a restart the file is judged against what it held.
    persist();
}

void RecordNotes::takeIn(qint64 item, const QString& text, const QString& digest) {
    if (const auto found = m_byItem.constFind(item); found == m_byItem.cend() || *found != text) {
        setNote(item, text);
        Trace::write(Trace::Kind::state, QStringLiteral("заметка записи обновилась из папки заметок"));
        Q_EMIT replacedFromFile(item);
    }
    m_synced.insert(item, digest);
    settleConflict(item);
    persist();
}

void RecordNotes::raise(qint64 item, Conflict conflict) {
    if (const auto found = m_conflicts.constFind(item); found != m_conflicts.cend() && *found == conflict) return;
    m_conflicts.insert(item, std::move(conflict));
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("заметка записи: файл изменили в другой программе - не пишу поверх, жду выбора"));
    Q_EMIT conflictChanged(item);
}

void RecordNotes::settleConflict(qint64 item) {
    if (m_conflicts.remove(item)) Q_EMIT conflictChanged(item);
}

void RecordNotes::notice(const QString& text) const {
    if (m_around.showNotice) m_around.showNotice(text);
}

void RecordNotes::refresh(int item) {
    const auto file = fileOf(item);
    if (!file || !QFileInfo(*file).isFile()) return;
    QByteArray bytes;
    try {
        bytes = vault::VaultFileService().readFile(*file);
    } catch (const vault::VaultFileError&) {
        return;
    }
    const Look found = look(item, bytes);
    switch (found.verdict) {
    case Verdict::unchanged:
        // Back as the store left it: whatever the other program did, it undid.
        return settleConflict(item);
    case Verdict::alike:
        return settle(item, found.digest);
    case Verdict::takeIn:
        return takeIn(item, *found.text, found.digest);
    case Verdict::conflict:
        return raise(item, {*file, found.text.has_value()});
    }
}

void RecordNotes::keepTheirs(int item) {
    const auto waiting = m_conflicts.constFind(item);
    if (waiting == m_conflicts.cend()) return;
    const QString file = waiting->file;
    std::optional<QByteArray> bytes;
    try {
        bytes = vault::VaultFileService().readFile(file);
    } catch (const vault::VaultFileError&) {
    }
    if (bytes)
        if (const std::optional<QString> text = vault::VaultFileService::decodeNote(*bytes))
            return takeIn(item, *text, digest(*bytes));
    // No text to take in: the file stays the other program's, and the note, still here, goes
    // into a file of its own when it next changes.
    m_fileByItem.remove(item);
    m_synced.remove(item);
    settleConflict(item);
    persist();
    notice(QStringLiteral("Файл «") + vault::lastPathComponent(file) +
           QStringLiteral("» оставлен как есть. Заметка записи в него больше не пишется"));
}

void RecordNotes::keepMine(int item) {
    if (!m_conflicts.contains(item)) return;
    const auto file = mirrorFile(item, notesRoot());
    if (!file) {
        // Gone, or no longer in the notes folder: the note gets a file of its own.
        m_fileByItem.remove(item);
        settleConflict(item);
        return mirror(item);
    }
    const vault::VaultFileService files;
    const QString text = m_byItem.value(item);
    QString kept;
    try {
        const QByteArray theirs = files.readFile(*file);
        if (theirs != text.toUtf8()) kept = files.keepOutsideVersion(*file, theirs);
    } catch (const vault::VaultFileError& error) {
        return notice(QStringLiteral("Не удалось сохранить чужую версию рядом: ") + error.errorDescription());
    }
    try {
        files.writeNote(text, *file);
    } catch (const vault::VaultFileError& error) {
        return notice(QStringLiteral("Заметка не сохранилась: ") + error.errorDescription());
    }
    settle(item, digest(text.toUtf8()));
    if (m_around.reloadNotes) m_around.reloadNotes();
    if (!kept.isEmpty())
        notice(QStringLiteral("Версия другой программы сохранена рядом: «") + vault::lastPathComponent(kept) +
               QStringLiteral("»"));
}

} // namespace sorvel::proto
