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

QByteArray RecordNotes::encode(const QHash<qint64, QString>& notes, const QHash<qint64, QString>& files) {
    // QJsonObject keeps its members sorted and leaves "/" unescaped.
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), object(files)}, {QStringLiteral("notes"), object(notes)}})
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
        AtomicFile::write(storePath(), encode(m_byItem, m_fileByItem));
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

void RecordNotes::mirror(qint64 item) {
    const QString text = m_byItem.value(item);
    const vault::VaultFileService files;
    const QString root = m_around.location.rootURL ? m_around.location.rootURL() : vault::VaultLocationStore::defaultRootURL();
    if (const auto file = mirrorFile(item, root)) {
        try {
            files.writeNote(text, *file);
        } catch (const std::exception&) {
            // The note stays in the store; the next change writes again.
        }
        m_syncedAt.insert(item, QDateTime::currentDateTimeUtc());
        if (m_around.reloadNotes) m_around.reloadNotes();
        return;
    }
    if (text.trimmed().isEmpty()) return;
    QString name = QStringLiteral("Заметка к записи");
    for (const Item& record : m_library.items())
        if (record.id == item) {
            name = record.title;
            break;
        }
    QString created;
    try {
        created = files.createNote(root, name, text);
    } catch (const std::exception&) {
        Trace::write(Trace::Kind::failure, QStringLiteral("заметка записи: файл в папке заметок не создался"));
        return;
    }
    m_fileByItem.insert(item, created);
    m_syncedAt.insert(item, QDateTime::currentDateTimeUtc());
    persist();
    if (m_around.reloadNotes) m_around.reloadNotes();
    Trace::write(Trace::Kind::state, QStringLiteral("заметка записи легла в папку заметок"));
}

void RecordNotes::refresh(int item) {
    const auto file = fileOf(item);
    if (!file) return;
    const QFileInfo info(*file);
    if (!info.exists()) return;
    const QDateTime modified = info.lastModified().toUTC();
    if (!modified.isValid()) return;
    const QDateTime synced = m_syncedAt.value(item);
    if (synced.isValid() && modified <= synced) return;
    QString text;
    try {
        text = vault::VaultFileService().readNote(*file);
    } catch (const std::exception&) {
        return;
    }
    m_syncedAt.insert(item, modified);
    if (const auto found = m_byItem.constFind(item); found != m_byItem.cend() && *found == text) return;
    setNote(item, text);
    Trace::write(Trace::Kind::state, QStringLiteral("заметка записи обновилась из папки заметок"));
}

} // namespace sorvel::proto
