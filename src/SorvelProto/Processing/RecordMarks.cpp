#include "RecordMarks.h"

#include "Journal/Trace.h"
#include "Library/JsonWriter.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "ProcessingSupport.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSEngine>
#include <QRegularExpression>
#include <algorithm>

namespace sorvel::proto {
namespace {

// A record id key: decimal digits with an optional sign, nothing else.
std::optional<int> recordKey(const QString& key) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(key).hasMatch()) return std::nullopt;
    bool ok = false;
    const int value = key.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A file that is there but does not decode is copied aside as "<name>.broken-<seconds>.json" and
// journalled, so the next write cannot lose what it held.
void setAside(const QString& path) {
    const QFileInfo info(path);
    const QString aside = info.dir().filePath(QStringLiteral("%1.broken-%2.json")
                                                  .arg(info.completeBaseName())
                                                  .arg(QDateTime::currentSecsSinceEpoch()));
    const bool copied = QFile::copy(path, aside);
    Trace::write(Trace::Kind::failure,
                 copied ? QStringLiteral("отметки: файл %1 не прочитался - отложен как %2")
                              .arg(info.fileName(), QFileInfo(aside).fileName())
                        : QStringLiteral("отметки: файл %1 не прочитался, и копия не легла рядом")
                              .arg(info.fileName()));
}

// The store's object, after sweeping what a killed write left; none when the file is missing or
// set aside.
std::optional<QJsonObject> readStore(const QString& path) {
    AtomicFile::sweep(path);
    const FileBounds::Read read = FileBounds::read(path, FileBounds::Holds::marks);
    if (read.outcome == FileBounds::Read::Outcome::missing) return std::nullopt;
    const std::optional<QJsonValue> document = read.isRead() ? json::tryParseQt(read.bytes) : std::nullopt;
    if (document && document->isObject()) return document->toObject();
    setAside(path);
    return std::nullopt;
}

} // namespace

RecordMarks::RecordMarks(QString marksFile, std::optional<QString> notesFile, Pending pending, QObject* parent)
    : QObject(parent)
    , m_marksFile(std::move(marksFile))
    , m_notesFile(notesFile.value_or(QFileInfo(m_marksFile).dir().filePath(QString::fromLatin1(notesFileName))))
    , m_pending(std::move(pending)) {
    restoreMarks();
    restoreNotes();
}

RecordMarks& RecordMarks::shared() {
    static RecordMarks* marks = new RecordMarks(
        QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QString::fromLatin1(marksFileName)), std::nullopt,
        [](int item) { return Library::shared().pendingMarks(item); });
    return *marks;
}

RecordMarks* RecordMarks::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void RecordMarks::restoreMarks() {
    const std::optional<QJsonObject> stored = readStore(m_marksFile);
    if (!stored) return;
    std::map<int, QList<int>> loaded;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const std::optional<int> item = recordKey(it.key());
        if (!item) continue;
        const auto damaged = [&] { setAside(m_marksFile); };
        if (!it.value().isArray()) return damaged();
        QList<int> seconds;
        for (const QJsonValue& second : it.value().toArray()) {
            if (!second.isDouble() || second.toDouble() != double(second.toInteger())) return damaged();
            seconds.append(int(second.toInteger()));
        }
        loaded[*item] = seconds;
    }
    m_byItem = std::move(loaded);
}

void RecordMarks::restoreNotes() {
    const std::optional<QJsonObject> stored = readStore(m_notesFile);
    if (!stored) return;
    std::map<int, Notes> loaded;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const std::optional<int> item = recordKey(it.key());
        if (!it.value().isObject()) return setAside(m_notesFile);
        if (!item) continue;
        Notes notes;
        const QJsonObject captions = it.value().toObject();
        for (auto caption = captions.begin(); caption != captions.end(); ++caption) {
            if (!caption.value().isString()) return setAside(m_notesFile);
            if (const std::optional<int> second = recordKey(caption.key()))
                notes[*second] = caption.value().toString();
        }
        loaded[*item] = notes;
    }
    m_notesByItem = std::move(loaded);
}

QList<int> RecordMarks::seconds(int item) const {
    QList<int> all;
    if (const auto it = m_byItem.find(item); it != m_byItem.end()) all = it->second;
    if (m_pending) all += m_pending(item);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

QList<int> RecordMarks::marks(int item, double from, double to) const {
    QList<int> within;
    for (const int second : seconds(item))
        if (second >= from && second < to) within.append(second);
    return within;
}

RecordMarks::Notes RecordMarks::notes(int item) const {
    const auto it = m_notesByItem.find(item);
    return it == m_notesByItem.end() ? Notes() : it->second;
}

void RecordMarks::attachDurably(const QList<int>& marks, int item) {
    QList<int> sorted = marks;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty()) return;
    const auto found = m_byItem.find(item);
    const std::optional<QList<int>> before =
        found == m_byItem.end() ? std::nullopt : std::optional<QList<int>>(found->second);
    m_byItem[item] = sorted;
    try {
        persistMarks();
    } catch (...) {
        if (before)
            m_byItem[item] = *before;
        else
            m_byItem.erase(item);
        throw;
    }
    raise();
}

void RecordMarks::attach(const QList<int>& marks, int item) {
    try {
        attachDurably(marks, item);
    } catch (...) {
        TransientNotice::show(QStringLiteral("Закладки не сохранились: %1").arg(ProcessingSupport::describe(std::current_exception())));
    }
}

void RecordMarks::attachNotesDurably(const Notes& notes, int item) {
    Notes kept;
    for (const auto& [second, caption] : notes)
        if (!caption.trimmed().isEmpty()) kept[second] = caption;
    if (kept.empty()) return;
    const auto found = m_notesByItem.find(item);
    const std::optional<Notes> before =
        found == m_notesByItem.end() ? std::nullopt : std::optional<Notes>(found->second);
    m_notesByItem[item] = kept;
    try {
        persistNotes(true);
    } catch (...) {
        if (before)
            m_notesByItem[item] = *before;
        else
            m_notesByItem.erase(item);
        throw;
    }
    raise();
}

void RecordMarks::attachNotes(const Notes& notes, int item) {
    try {
        attachNotesDurably(notes, item);
    } catch (...) {
        TransientNotice::show(
            QStringLiteral("Подписи отметок не сохранились: %1").arg(ProcessingSupport::describe(std::current_exception())));
    }
}

void RecordMarks::forget(int item) {
    if (m_byItem.find(item) == m_byItem.end()) return;
    m_byItem.erase(item);
    m_notesByItem.erase(item);
    raise();
    try {
        persistNotes(false);
    } catch (...) {
        TransientNotice::show(
            QStringLiteral("Подписи отметок не сохранились: %1").arg(ProcessingSupport::describe(std::current_exception())));
    }
    try {
        persistMarks();
    } catch (...) {
        TransientNotice::show(QStringLiteral("Закладки не сохранились: %1").arg(ProcessingSupport::describe(std::current_exception())));
    }
}

QString RecordMarks::clock(int seconds) {
    const int s = std::max(seconds, 0);
    if (s < 3600) return QString::asprintf("%02d:%02d", s / 60, s % 60);
    return QString::asprintf("%d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

QVariantList RecordMarks::strip(int item) const {
    QVariantList buttons;
    const Notes captions = notes(item);
    for (const int second : seconds(item)) {
        const auto caption = captions.find(second);
        buttons.append(QVariantMap{
            {QStringLiteral("second"), second},
            {QStringLiteral("clock"), clock(second)},
            {QStringLiteral("tip"), caption == captions.end() ? QStringLiteral("Отмеченный момент") : caption->second},
        });
    }
    return buttons;
}

void RecordMarks::press(int second) {
    if (ShellHooks::shared().playbackState && ShellHooks::shared().playbackState().takesCommands())
        Playback::shared().playTurn(second);
    callHook(ShellHooks::shared().tapSound, QStringLiteral("swipe_right"));
}

// Record ids as decimal keys in the order the keys sort as text, each list pretty-printed.
void RecordMarks::persistMarks() {
    std::map<QString, const QList<int>*> sorted;
    for (const auto& [item, seconds] : m_byItem)
        sorted[QString::number(item)] = &seconds;
    JsonWriter writer;
    writer.beginObject();
    for (const auto& [key, seconds] : sorted) {
        writer.key(key);
        writer.beginArray();
        for (const int second : *seconds)
            writer.value(second);
        writer.endArray();
    }
    writer.endObject();
    AtomicFile::write(m_marksFile, writer.take());
}

void RecordMarks::persistNotes(bool createFolder) {
    QJsonObject all;
    for (const auto& [item, notes] : m_notesByItem) {
        QJsonObject captions;
        for (const auto& [second, caption] : notes)
            captions.insert(QString::number(second), caption);
        all.insert(QString::number(item), captions);
    }
    AtomicFile::Options options;
    options.createFolder = createFolder;
    AtomicFile::write(m_notesFile, QJsonDocument(all).toJson(QJsonDocument::Compact), options);
}

void RecordMarks::raise() {
    ++m_revision;
    Q_EMIT changed();
}

} // namespace sorvel::proto
