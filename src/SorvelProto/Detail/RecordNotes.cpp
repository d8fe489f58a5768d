#include "RecordNotes.h"

#include "Recording/RecordShots.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/People/StoreFile.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/AppendFile.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/StoreSalvage.h"
#include "Platform/Files/NoReplace.h"
#include "SorvelVault/VaultFileName.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultNode.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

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

bool isDigest(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

// What still reads of a damaged notes file as encode writes it: the objects' members four spaces
// in, their entries eight. A value that cannot be what its object holds is counted lost; and when
// the head of the object written after one is gone, the damage may have swallowed the boundary
// between them, so that object's entries after its first damage are counted lost too: damage
// across "notes" and "synced" never turns a digest into a note.
struct Salvaged {
    QHash<qint64, QString> notes, files, synced, pending;
    int lost = 0;
};

Salvaged salvaged(const QByteArray& bytes) {
    Salvaged out;
    const auto hasHead = [&](const char* name) {
        return bytes.contains(QByteArray("\n    \"") + name + "\": ");
    };
    const auto take = [&](const char* name, const char* next, QHash<qint64, QString>& into, const auto& fits) {
        const StoreSalvage::Found found =
            StoreSalvage::members(StoreSalvage::section(bytes, 4, QString::fromLatin1(name)), 8);
        const bool bounded = !next || hasHead(next);
        out.lost += found.lost;
        for (const StoreSalvage::Member& member : found.members) {
            const auto id = RecordShots::parseKey(member.key);
            if (id && member.value.isString() && fits(member.value.toString()) && (bounded || member.lostBefore == 0))
                into.insert(*id, member.value.toString());
            else ++out.lost;
        }
    };
    const auto isPath = [](const QString& text) { return text.startsWith(QLatin1Char('/')); };
    take("files", "notes", out.files, isPath);
    take("notes", "synced", out.notes, [](const QString&) { return true; });
    take("pending", "synced", out.pending, isPath);
    take("synced", nullptr, out.synced, isDigest);
    return out;
}

} // namespace

RecordNotes& RecordNotes::shared() {
    static RecordNotes* instance = new RecordNotes(
        Library::shared(), {vault::VaultLocationStore::live(), [] { NotesState::shared().load(); },
                            [](const QString& text) { TransientNotice::show(text); },
                            [](const StoreDamage::Damage& damage) { StoreDamage::tell(damage); }});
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
    // What waits to be saved and mirrored is written before the application ends.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &RecordNotes::flush);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &RecordNotes::persist);
    m_mirrorTimer.setSingleShot(true);
    m_mirrorTimer.setTimerType(Qt::PreciseTimer);
    m_mirrorTimer.setInterval(mirrorMs);
    connect(&m_mirrorTimer, &QTimer::timeout, this, &RecordNotes::mirrorPending);
    // A record renamed: its note's file follows.
    connect(&m_library, &Library::recordChanged, this, [this](int row) {
        if (row >= 0 && row < m_library.recordedCount())
            followTitle(m_library.recorded().at(row).id, m_library.recorded().at(row).title);
    });
    connect(&m_library, &Library::recordedReset, this, [this] {
        for (const Item& record : m_library.recorded())
            if (m_fileByItem.contains(record.id)) followTitle(record.id, record.title);
    });
    restore();
    // The titles the files were named after, as far as the library knows them now.
    for (const Item& record : m_library.recorded())
        if (m_fileByItem.contains(record.id)) m_titles.insert(record.id, record.title);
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
                               const QHash<qint64, QString>& synced, const QHash<qint64, QString>& pending) {
    // QJsonObject keeps its members sorted and leaves "/" unescaped.
    QJsonObject root{{QStringLiteral("files"), object(files)},
                     {QStringLiteral("notes"), object(notes)},
                     {QStringLiteral("synced"), object(synced)}};
    if (!pending.isEmpty()) root.insert(QStringLiteral("pending"), object(pending));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString RecordNotes::damageTitle() {
    return QStringLiteral("Заметки к записям были повреждены");
}

void RecordNotes::restore() {
    restoreStore();
    // A file that did not read is not written over: what was typed waits in its journal.
    if (m_readBroken) return;
    takeInTyped();
    queueUnmirrored();
    // At once, not after the mirror's wait: the notes folder shows what was typed before a view
    // can read it, and an edit made there is an edit of the note's own file.
    mirrorPending();
}

void RecordNotes::queueUnmirrored() {
    const QString root = notesRoot();
    for (auto it = m_byItem.cbegin(); it != m_byItem.cend(); ++it) {
        const qint64 item = it.key();
        if (it->trimmed().isEmpty() || m_pending.contains(item)) continue;
        if (m_fileByItem.contains(item)) {
            // Saved after its file was last written, the file still where it was.
            const auto synced = m_synced.constFind(item);
            if (synced != m_synced.cend() && *synced != digest(it->toUtf8()) && mirrorFile(item, root))
                m_mirrorPending.insert(item);
            continue;
        }
        // Saved before its first file was made, for a record the library still holds.
        if (m_library.item(int(item))) m_mirrorPending.insert(item);
    }
}

void RecordNotes::restoreStore() {
    const QString path = storePath();
    AtomicFile::sweep(path);
    sweepNotesRoot();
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
    if (!decodes && read.isRead()) return salvage(path, read.bytes);
    if (!decodes) {
        // Over its bound the file is not read at all: nothing of it can be taken over.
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
    m_pending = members(root.value(QStringLiteral("pending")).toObject());
    finishPending();
}

void RecordNotes::salvage(const QString& path, const QByteArray& bytes) {
    Salvaged found = salvaged(bytes);
    m_byItem = std::move(found.notes);
    m_fileByItem = std::move(found.files);
    m_synced = std::move(found.synced);
    m_pending = std::move(found.pending);
    // A note whose entry did not read is still whole in its mirrored file.
    const int fromFiles = readBackLost();
    const int lost = std::max(0, found.lost - fromFiles);
    // The damaged file gets its second name before the salvaged notes replace it.
    const std::optional<QString> copy = StoreSalvage::keepAside(path);
    const QString counts = QStringLiteral("заметок: %1").arg(m_byItem.size());
    const StoreDamage::Damage damage{damageTitle(), counts, lost, copy.value_or(QString())};
    if (!copy) {
        m_readBroken = true;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("заметки к записям: файл сломан, копия не сохранилась - не сохраняю поверх"));
        if (m_around.tellDamage) m_around.tellDamage(damage);
        return;
    }
    Trace::write(Trace::Kind::failure, QStringLiteral("заметки к записям: файл сломан - отложил копию ") +
                                           QFileInfo(*copy).fileName() + QStringLiteral(", перенёс ") + counts +
                                           QStringLiteral(" (из папки заметок: %1; не прочиталось: %2)").arg(fromFiles).arg(lost));
    SaveSteps::reached("store salvage: damaged file kept aside");
    // Told, its mark beside the copy, before the salvaged file replaces the damaged one: a kill
    // after that still tells it at the next start.
    if (m_around.tellDamage) m_around.tellDamage(damage);
    SaveSteps::reached("store salvage: told");
    persist();
    finishPending();
}

int RecordNotes::readBackLost() {
    const QString root = notesRoot();
    const vault::VaultFileService files;
    int taken = 0;
    for (auto it = m_fileByItem.cbegin(); it != m_fileByItem.cend(); ++it) {
        if (m_byItem.contains(it.key()) || !mirrorFile(it.key(), root)) continue;
        QByteArray bytes;
        try {
            bytes = files.readFile(it.value());
        } catch (const vault::VaultFileError&) {
            continue;
        }
        const std::optional<QString> text = vault::VaultFileService::decodeNote(bytes);
        if (!text || text->trimmed().isEmpty()) continue;
        m_byItem.insert(it.key(), *text);
        m_synced.insert(it.key(), digest(bytes));
        ++taken;
    }
    return taken;
}

void RecordNotes::finishPending() {
    if (m_pending.isEmpty() || m_readBroken) return;
    const QString root = QFileInfo(notesRoot()).canonicalFilePath();
    const QHash<qint64, QString> pending = std::exchange(m_pending, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const QString text = m_byItem.value(it.key());
        const QByteArray bytes = text.toUtf8();
        const QFileInfo file(it.value());
        // Only a name in the current notes root: the root may have moved since.
        if (root.isEmpty() || text.trimmed().isEmpty() || QFileInfo(file.absolutePath()).canonicalFilePath() != root)
            continue;
        if (!file.exists()) {
            try {
                platform::NoReplace::createFile(it.value(), bytes);
            } catch (const SorvelError&) {
                // Taken meanwhile, or not to be made: the next mirror finds a free name.
                continue;
            }
        } else {
            // Made before the kill, or another program's file under the name: only ours is taken.
            std::optional<QByteArray> held;
            try {
                held = vault::VaultFileService().readFile(it.value());
            } catch (const vault::VaultFileError&) {
            }
            if (held != bytes) continue;
        }
        m_fileByItem.insert(it.key(), it.value());
        m_synced.insert(it.key(), digest(bytes));
        Trace::write(Trace::Kind::state, QStringLiteral("заметка записи легла в папку заметок"));
    }
    persist();
}

void RecordNotes::sweepNotesRoot() const {
    // The temporaries of a first mirror or a kept version a kill left in the notes root.
    AtomicFile::sweep(notesRoot(), [](const AtomicFile::Temporary& temporary) {
        return temporary.cut || temporary.target.endsWith(QStringLiteral(".md"));
    });
}

void RecordNotes::setNote(qint64 item, std::optional<QString> text) {
    if (text) m_byItem.insert(item, *text);
    else m_byItem.remove(item);
    ++m_revision;
    Q_EMIT changed();
}

void RecordNotes::set(const QString& text, int item) {
    const QString before = m_byItem.value(item);
    if (text.trimmed().isEmpty()) {
        if (!m_byItem.contains(item)) return;
        keepTyped(item, before, QString());
        m_emptied.insert(item);
        setNote(item, std::nullopt);
    } else {
        m_emptied.remove(item);
        if (const auto found = m_byItem.constFind(item); found != m_byItem.cend() && *found == text) return;
        keepTyped(item, before, text);
        setNote(item, text);
    }
    persistSoon();
    mirrorSoon(item);
}

QString RecordNotes::typedPath() {
    return StoreFile::path(QString::fromLatin1(typedFileName));
}

namespace {

QString noteDigest(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

void RecordNotes::keepTyped(qint64 item, const QString& before, const QString& after) {
    if (m_readBroken) return;
    // The change alone: what it replaced where, so a line stays short however long the note.
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    const QJsonObject edit{{QStringLiteral("item"), item},
                           {QStringLiteral("from"), noteDigest(before)},
                           {QStringLiteral("at"), head},
                           {QStringLiteral("cut"), before.size() - head - tail},
                           {QStringLiteral("put"), after.mid(head, after.size() - head - tail)}};
    // Written at once, without waiting for the disk: a kill of the application never loses it.
    if (!AppendFile::append(typedPath(), QJsonDocument(edit).toJson(QJsonDocument::Compact) + '\n')) return;
    ++m_typed;
    SaveSteps::reached("record notes: typed kept");
}

void RecordNotes::takeInTyped() {
    QFile file(typedPath());
    if (!file.exists()) return;
    // Bounded: a journal a save never emptied is still only what was typed between two saves.
    const FileBounds::Read read = FileBounds::read(typedPath(), FileBounds::Holds::recordNotes);
    if (!read.isRead()) {
        Trace::write(Trace::Kind::failure, QStringLiteral("заметки к записям: набранное после сохранения не читается"));
        return;
    }
    QHash<qint64, QString> notes;
    QList<qint64> order;
    // Only whole lines: the last one a kill cut short never ended in its line feed.
    const QList<QByteArray> lines = read.bytes.split('\n');
    for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
        const std::optional<QJsonValue> line = json::tryParseQt(lines[n]);
        if (!line || !line->isObject()) continue;
        const QJsonObject edit = line->toObject();
        const qint64 item = qint64(edit.value(QStringLiteral("item")).toDouble(-1));
        if (item < 0) continue;
        if (!notes.contains(item)) {
            notes.insert(item, m_byItem.value(item));
            order.append(item);
        }
        QString& note = notes[item];
        const qsizetype at = edit.value(QStringLiteral("at")).toInteger(-1);
        const qsizetype cut = edit.value(QStringLiteral("cut")).toInteger(-1);
        // Made on the note as it stands: an edit a save already holds was made on another.
        if (edit.value(QStringLiteral("from")).toString() != noteDigest(note) || at < 0 || cut < 0 ||
            at + cut > note.size())
            continue;
        note.replace(at, cut, edit.value(QStringLiteral("put")).toString());
    }
    int taken = 0;
    for (const qint64 item : order) {
        const QString& note = notes[item];
        if (note == m_byItem.value(item)) continue;
        if (note.trimmed().isEmpty()) {
            if (!m_byItem.contains(item)) continue;
            m_byItem.remove(item);
            m_emptied.insert(item);
        } else {
            m_byItem.insert(item, note);
        }
        // Its file follows, as after typing.
        m_mirrorPending.insert(item);
        ++taken;
    }
    if (taken == 0) return emptyTyped();
    Trace::write(Trace::Kind::state,
                 QStringLiteral("заметки к записям: вернул набранное после обрыва - заметок: %1").arg(taken));
    m_typed = int(lines.size());
    persist();
}

void RecordNotes::emptyTyped() {
    if (::truncate(QFile::encodeName(typedPath()).constData(), 0) != 0 && errno != ENOENT)
        Trace::write(Trace::Kind::failure, QStringLiteral("заметки к записям: набранное после сохранения не очищено"));
    m_typed = 0;
}

void RecordNotes::forget(int item) {
    if (!m_byItem.contains(item)) return;
    // A mirror still waiting would empty the file: the person deleted the record, not its note,
    // and an undo writes the note back through set().
    m_mirrorPending.remove(item);
    setNote(item, std::nullopt);
    persist();
}

void RecordNotes::flush() {
    if (m_saveTimer.isActive()) persist();
    if (!m_mirrorTimer.isActive()) return;
    m_mirrorTimer.stop();
    mirrorPending();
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
        AtomicFile::write(storePath(), encode(m_byItem, m_fileByItem, m_synced, m_pending));
        // The save holds what was typed: its journal goes.
        if (m_typed > 0) {
            SaveSteps::reached("record notes: saved, typed still kept");
            emptyTyped();
        }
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

namespace {

// Whether the path lies inside the root, itself or its folder gone or not.
bool insideRoot(const QString& path, const QString& root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return false;
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString within = canonicalRoot + QLatin1Char('/');
    return (folder + QLatin1Char('/')).startsWith(within) || QDir::cleanPath(path).startsWith(QDir::cleanPath(root) + QLatin1Char('/'));
}

// Whether the file's name is the one a note is given after that title ("<title>.md", or
// "<title> (n).md" when that was taken).
bool namedAfter(const QString& file, const QString& title) {
    const QString base = vault::VaultFileName::sanitize(vault::VaultFileService::stripKnownExtension(title),
                                                         QStringLiteral("Без названия"));
    const QString name = QFileInfo(file).fileName();
    if (name == vault::VaultFileName::candidate(base, QStringLiteral("md"), 1)) return true;
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\(([0-9]+)\\)\\.md$"));
    const QRegularExpressionMatch match = numbered.match(name);
    return match.hasMatch() &&
           name == vault::VaultFileName::candidate(base, QStringLiteral("md"), match.captured(2).toInt());
}

} // namespace

std::optional<QString> RecordNotes::follow(qint64 item, const QString& root) {
    const auto recorded = fileOf(item);
    if (!recorded || QFileInfo::exists(*recorded) || !insideRoot(*recorded, root) || m_deleted.contains(item))
        return std::nullopt;
    const QString held = m_synced.value(item);
    QStringList found;
    if (!held.isEmpty()) {
        QSet<QString> others;
        for (auto it = m_fileByItem.cbegin(); it != m_fileByItem.cend(); ++it)
            if (it.key() != item) others.insert(it.value());
        const vault::VaultFileService files;
        for (QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (others.contains(path) || it.fileInfo().size() > qint64(64) << 20) continue;
            try {
                if (digest(files.readFile(path)) == held) found.append(path);
            } catch (const vault::VaultFileError&) {
            }
        }
    }
    if (found.size() == 1) {
        m_fileByItem.insert(item, found.first());
        m_titles.remove(item);
        persist();
        Trace::write(Trace::Kind::state, QStringLiteral("заметка записи: файл переименовали или перенесли - иду за ним"));
        Q_EMIT fileChanged(item);
        return found.first();
    }
    // Deleted there (or changed as well as moved, which tells it from no other): nothing is made
    // in its place under the old name.
    m_deleted.insert(item);
    Trace::write(Trace::Kind::state, QStringLiteral("заметка записи: файл удалили из папки заметок - не создаю его снова"));
    notice(QStringLiteral("Файл заметки «") + vault::lastPathComponent(*recorded) +
           QStringLiteral("» удалён из папки заметок. Заметка осталась в SORVEL и в папку больше не пишется"));
    return std::nullopt;
}

bool RecordNotes::deletedThere(qint64 item, const QString& root) const {
    const auto recorded = fileOf(item);
    return recorded && m_deleted.contains(item) && !QFileInfo::exists(*recorded) && insideRoot(*recorded, root);
}

void RecordNotes::followTitle(qint64 item, const QString& title) {
    const auto known = m_titles.constFind(item);
    if (known == m_titles.cend()) {
        if (m_fileByItem.contains(item)) m_titles.insert(item, title);
        return;
    }
    if (*known == title) return;
    const QString before = *known;
    m_titles.insert(item, title);
    const auto file = mirrorFile(item, notesRoot());
    // Named by the person, or not there: the name stays theirs.
    if (!file || !namedAfter(*file, before) || namedAfter(*file, title)) return;
    const vault::VaultFileService files;
    const QString base = vault::VaultFileName::sanitize(vault::VaultFileService::stripKnownExtension(title),
                                                         QStringLiteral("Без названия"));
    for (int n = 1; n <= 99; ++n) {
        try {
            const QString renamed = files.rename(*file, vault::VaultFileName::candidate(base, QStringLiteral("md"), n));
            m_fileByItem.insert(item, renamed);
            persist();
            Trace::write(Trace::Kind::state, QStringLiteral("заметка записи: файл переименован вслед за записью"));
            Q_EMIT fileChanged(item);
            if (m_around.reloadNotes) m_around.reloadNotes();
            return;
        } catch (const vault::VaultFileError& error) {
            if (error.kind() != vault::VaultFileError::Kind::nameTaken) return;
        }
    }
}

void RecordNotes::mirror(qint64 item) {
    const QString root = notesRoot();
    if (const auto file = mirrorFile(item, root)) return writeInto(item, *file);
    if (const auto moved = follow(item, root)) return writeInto(item, *moved);
    if (deletedThere(item, root)) return;
    const QString text = m_byItem.value(item);
    if (text.trimmed().isEmpty()) return;
    QString name = QStringLiteral("Заметка к записи");
    for (const Item& record : m_library.items())
        if (record.id == item) {
            name = record.title;
            break;
        }
    m_titles.insert(item, name);
    QString created;
    try {
        // The name is saved before the file is made: after a kill between the two the next start
        // knows the file as this note's, instead of making a second one beside an orphan.
        created = vault::VaultFileService().createNote(root, name, text,
                                                       [this, item](const QString& path) { claim(item, path); });
    } catch (const std::exception&) {
        m_pending.remove(item);
        Trace::write(Trace::Kind::failure, QStringLiteral("заметка записи: файл в папке заметок не создался"));
        return;
    }
    adopt(item, created, digest(text.toUtf8()));
    if (m_around.reloadNotes) m_around.reloadNotes();
    Trace::write(Trace::Kind::state, QStringLiteral("заметка записи легла в папку заметок"));
}

void RecordNotes::claim(qint64 item, const QString& file) {
    m_pending.insert(item, file);
    persist();
}

void RecordNotes::adopt(qint64 item, const QString& file, const QString& digest) {
    m_pending.remove(item);
    m_fileByItem.insert(item, file);
    m_synced.insert(item, digest);
    settleConflict(item);
    persist();
    Q_EMIT fileChanged(item);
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
    if (!mayWrite(item, text) && found.text && !found.text->trimmed().isEmpty())
        // The note lost its text without the person emptying it: the file keeps it, and gives it back.
        return takeIn(item, *found.text, found.digest);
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

bool RecordNotes::mayWrite(qint64 item, const QString& text) const {
    return !text.trimmed().isEmpty() || m_emptied.contains(item);
}

void RecordNotes::notice(const QString& text) const {
    if (m_around.showNotice) m_around.showNotice(text);
}

void RecordNotes::refresh(int item) {
    std::optional<QString> file = fileOf(item);
    // Renamed or moved in the notes folder while its tab is open: followed at once.
    if (file && !QFileInfo::exists(*file))
        if (const auto moved = follow(item, notesRoot())) file = moved;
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
    const vault::VaultFileService files;
    std::optional<QByteArray> bytes;
    try {
        bytes = files.readFile(file);
    } catch (const vault::VaultFileError&) {
    }
    if (bytes)
        if (const std::optional<QString> text = vault::VaultFileService::decodeNote(*bytes)) {
            // What was typed here goes beside the file before the file's text replaces it.
            const QString mine = m_byItem.value(item);
            QString kept;
            if (!mine.trimmed().isEmpty() && mine != *text) {
                try {
                    kept = files.keepOwnVersion(file, mine.toUtf8());
                } catch (const vault::VaultFileError& error) {
                    return notice(QStringLiteral("Не удалось сохранить версию SORVEL рядом: ") +
                                  error.errorDescription());
                }
            }
            takeIn(item, *text, digest(*bytes));
            if (m_around.reloadNotes) m_around.reloadNotes();
            if (!kept.isEmpty())
                notice(QStringLiteral("Версия SORVEL сохранена рядом: «") + vault::lastPathComponent(kept) +
                       QStringLiteral("»"));
            return;
        }
    // No text to take in: the file stays the other program's, and the note goes at once into a
    // file of its own beside it.
    m_fileByItem.remove(item);
    m_synced.remove(item);
    settleConflict(item);
    persist();
    Q_EMIT fileChanged(item);
    mirror(item);
    const QString left = QStringLiteral("Файл «") + vault::lastPathComponent(file) + QStringLiteral("» оставлен как есть. ");
    const auto own = fileOf(item);
    notice(own ? left + QStringLiteral("Заметка записи теперь пишется в «") + vault::lastPathComponent(*own) +
                     QStringLiteral("»")
               : left + QStringLiteral("Заметка записи в него больше не пишется"));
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
    if (!mayWrite(item, text)) {
        // Nothing typed here stands against the file's text: it is never replaced by an empty note.
        Trace::write(Trace::Kind::state, QStringLiteral("заметка записи: пустая заметка не пишется поверх текста - беру файл"));
        return keepTheirs(item);
    }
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
