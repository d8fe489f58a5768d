/*
 * Finds recording folders that no library record claims and offers them for import or for the
 * Trash. look() fills the found list from two sources, the session registry and then a scan of the
 * root folder, and keeps one entry per folder. process() and trashAll() consume that list, but
 * each asks leftAlone() again, because folders may have become used or busy since the look.
 * Folders are compared by canonical path throughout. A change of the library's damage state
 * repeats the look once a first one has been made.
 */
#include "Settings/UnfinishedSessions.h"

#include "Diagnostics/DiagnosticsState.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "Notices/NoticeCenter.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingHooks.h"
#include "Services/RecordingsFolder.h"
#include "Settings/FolderSize.h"
#include "RootState/AppState.h"
#include "SorvelRecorder/MicrophoneDownmix.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <algorithm>
#include <map>

namespace sorvel::proto {

namespace {

const QStringList trackPrefixes{QStringLiteral("mixed"), QStringLiteral("system"),
                                QStringLiteral("microphone")};
const QStringList audioExtensions{QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aiff"),
                                  QStringLiteral("caf")};

// Resolves links, so that one folder reached by two paths compares equal in the sets and the
// table. canonicalFilePath() is empty for a path that does not exist, hence the absolute path as
// fallback.
QString canonicalFolder(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QStringList visibleFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The processing hook is a function that may not be set; then only the running recording's folder
// counts as busy.
QStringList liveBusyFolders() {
    QStringList folders;
    if (const auto running = Recorder::shared().sessionFolder()) folders.append(*running);
    if (const auto& processing = RecordingHooks::shared().processingSessionFolders) folders += processing();
    return folders;
}

} // namespace

UnfinishedSessions::UnfinishedSessions(Library& library, QString root, Busy busy, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_root(std::move(root))
    , m_busy(std::move(busy)) {
    // A library repaired after the look holds records it did not: what is left over is looked
    // for again.
    connect(&m_library, &Library::damageChanged, this, [this] {
        // canTrash() is computed from the library's damage state and has no member of its own, so
        // this is where its change is announced.
        Q_EMIT canTrashChanged();
        if (m_looked) look();
    });
}

UnfinishedSessions& UnfinishedSessions::shared() {
    static UnfinishedSessions* sessions =
        new UnfinishedSessions(Library::shared(), RecordingsFolder::path(), &liveBusyFolders);
    return *sessions;
}

UnfinishedSessions* UnfinishedSessions::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void UnfinishedSessions::setDismissed(bool dismissed) {
    if (m_dismissed == dismissed) return;
    m_dismissed = dismissed;
    Q_EMIT dismissedChanged();
}

void UnfinishedSessions::setFound(QList<Found> found) {
    // A look that finds the same entries emits nothing, so the bindings on count, weight and
    // headline are not evaluated again.
    if (m_found == found) return;
    m_found = std::move(found);
    Q_EMIT foundChanged();
}

QString UnfinishedSessions::records(qint64 count) {
    return recordCount(count);
}

// The prefix order outranks the file order: of "microphone.caf" and "mixed.m4a" the second is
// returned, though it comes later by name. Only when no name starts with a prefix does the
// extension decide, in any letter case, so "take.WAV" is accepted.
std::optional<QString> UnfinishedSessions::folderAudio(const QStringList& files) {
    for (const QString& prefix : trackPrefixes) {
        for (const QString& file : files) {
            if (file.startsWith(prefix)) return file;
        }
    }
    for (const QString& file : files) {
        if (audioExtensions.contains(QFileInfo(file).suffix().toLower())) return file;
    }
    return std::nullopt;
}

QString UnfinishedSessions::sizeText(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("пусто");
    return DiagnosticsState::sizeText(bytes);
}

// Works by whole folders: one audio file named by a record keeps everything beside it from being
// offered or trashed. Records without audio add nothing.
QSet<QString> UnfinishedSessions::usedFolders() const {
    QSet<QString> used;
    for (const Item& item : m_library.recorded()) {
        if (const auto audio = m_library.audio(item.id))
            used.insert(canonicalFolder(QFileInfo(*audio).absolutePath()));
    }
    for (const QString& audio : m_library.unlistedAudio())
        used.insert(canonicalFolder(QFileInfo(audio).absolutePath()));
    return used;
}

// Computed anew on each call, since recordings start and finish between a look and the action on
// its result.
QSet<QString> UnfinishedSessions::leftAlone() const {
    QSet<QString> folders = usedFolders();
    if (m_busy) {
        for (const QString& folder : m_busy())
            folders.insert(canonicalFolder(folder));
    }
    return folders;
}

void UnfinishedSessions::look() {
    // Keyed by canonical folder, so a folder known to the registry and met again in the scan gives
    // one entry, the registry's, with its session id and start time.
    std::map<QString, Found> table;
    const QSet<QString> skipped = leftAlone();
    const recorder::RecordingFileRegistry registry(m_root);
    std::vector<recorder::RecordingSessionMetadata> sessions;
    try {
        sessions = registry.recoverUnfinishedSessions();
    } catch (const SorvelError&) {
        // The folder scan below still looks at every folder.
    }
    for (const recorder::RecordingSessionMetadata& session : sessions) {
        std::optional<QString> audio;
        try {
            const recorder::RecordingSessionPaths paths = registry.paths(session.id);
            // A mix the stop could not write is offered all the same: its job makes it from the tracks.
            if (const auto mixed = paths.trackURLs.find(recorder::RecordingTrackKind::mixed);
                mixed != paths.trackURLs.end() && recorder::RecordingRescue::mixIsMissingNow(mixed->second))
                audio = mixed->second;
            for (auto kind : {recorder::RecordingTrackKind::mixed, recorder::RecordingTrackKind::system,
                              recorder::RecordingTrackKind::microphone}) {
                // Already set when the missing mix was chosen above. Its path must survive here
                // although no file exists there; otherwise a track would replace it. Without it,
                // the first existing file wins in the order mixed, system, microphone.
                if (audio) break;
                const auto track = paths.trackURLs.find(kind);
                if (track != paths.trackURLs.end() && QFileInfo::exists(track->second)) {
                    audio = track->second;
                    break;
                }
            }
        } catch (const SorvelError&) {
            // Skips only this session; its folder can still be picked up by the scan below.
            continue;
        }
        if (!audio) continue;
        const QString folder = canonicalFolder(QFileInfo(*audio).absolutePath());
        if (skipped.contains(folder)) continue;
        table[folder] = {session.id.rawValue, audio, session.startedAt};
    }
    const QFileInfoList entries =
        QDir(m_root).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // The microphone's mono copies that a mix killed on its way left in the temporary folder; a mix
    // under way holds its own.
    recorder::MicrophoneDownmix::sweep();
    // Narrower than skipped, which also holds the folders of records: those are never offered, yet
    // their leftovers are still swept.
    QSet<QString> busy;
    if (m_busy)
        for (const QString& folder : m_busy()) busy.insert(canonicalFolder(folder));
    for (const QFileInfo& entry : entries) {
        if (!entry.isDir()) continue;
        const QString folder = canonicalFolder(entry.absoluteFilePath());
        // What a mix killed on its way left, in the records' folders too; a mix under way now
        // keeps its temporary.
        if (!busy.contains(folder)) recorder::RecordingRescue::sweep(entry.absoluteFilePath());
        // Comes after the sweep on purpose, so that folders not offered are swept as well.
        if (skipped.contains(folder) || table.count(folder)) continue;
        const auto audio = folderAudio(visibleFiles(entry.absoluteFilePath()));
        if (!audio) continue;
        QDateTime started = entry.birthTime();
        // Some file systems keep no creation time. The current time stands in, which puts such an
        // entry at the top of the list.
        if (!started.isValid()) started = QDateTime::currentDateTimeUtc();
        table[folder] = {entry.fileName(), QDir(entry.absoluteFilePath()).filePath(*audio), started};
    }
    QList<Found> found;
    for (auto& [folder, entry] : table)
        found.append(entry);
    // Newest first; entries with equal start times keep the table's order, by folder path.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.startedAt > b.startedAt; });
    setFound(std::move(found));
}

void UnfinishedSessions::lookOnce() {
    if (m_looked) return;
    // Raised whatever the look finds, so a second call does nothing and posts no second notice.
    // From here on a change in the library's damage state repeats the look.
    m_looked = true;
    look();
    if (m_found.isEmpty()) return;
    NoticeCenter::shared().post(NoticeKind::conflict, records(count()) + QStringLiteral(" без расшифровки"),
                                QStringLiteral("Остались на диске после прерванного разбора · ") + weight() +
                                    QStringLiteral(". Разобрать можно на главной."));
}

// Measures the disk on every call and counts the whole folder around each audio file, not the file
// alone, which matches what trashAll() moves.
QString UnfinishedSessions::weight() const {
    qint64 total = 0;
    for (const Found& entry : m_found) {
        if (entry.audio) total += FolderSize::measure(QFileInfo(*entry.audio).absolutePath());
    }
    return sizeText(total);
}

QString UnfinishedSessions::headline() const {
    if (m_found.size() == 1) return QStringLiteral("Одна запись без расшифровки");
    return records(count()) + QStringLiteral(" без расшифровки");
}

void UnfinishedSessions::process() {
    QStringList files;
    // Filters by the present state, not the one at the time of the look: an entry whose folder has
    // since gained a record or become busy is not handed over.
    const QSet<QString> skipped = leftAlone();
    for (const Found& entry : m_found) {
        if (entry.audio && !skipped.contains(canonicalFolder(QFileInfo(*entry.audio).absolutePath())))
            files.append(*entry.audio);
    }
    if (files.isEmpty()) return;
    // Until the import queue exists nothing takes the files, so the offer stays.
    if (!import || !import(files)) return;
    setFound({});
}

bool UnfinishedSessions::canTrash() const {
    return !m_library.damaged();
}

QString UnfinishedSessions::trashQuestion() const {
    return QStringLiteral("Убрать %1 в Корзину?").arg(records(count()));
}

QString UnfinishedSessions::trashConsequence() const {
    return QStringLiteral("Их аудио (%1) уйдёт в Корзину вместе с папками записей. Вернуть его можно из Корзины, "
                          "пока её не очистили.")
        .arg(weight());
}

void UnfinishedSessions::trashAll() {
    // Checked here too and not only through the property, since QML can invoke this method
    // directly. With a damaged library, usedFolders() may miss records whose audio lies in these
    // folders.
    if (!canTrash()) {
        Trace::write(Trace::Kind::state,
                     QStringLiteral("записи без расшифровки: не убираю - список записей повреждён"));
        return;
    }
    int moved = 0;
    for (const Found& entry : m_found) {
        if (!entry.audio) continue;
        const QString folder = QFileInfo(*entry.audio).absolutePath();
        // Checked again right before the move: a recording may have begun in it since the look.
        if (leftAlone().contains(canonicalFolder(folder))) continue;
        // Only moves that succeed are counted: with three entries, one busy and one that fails to
        // move, the notice speaks of one record.
        if (RecordingsFolder::trash(folder, m_root)) ++moved;
    }
    // Gathered after the moves above, so folders already gone are not listed. These carry no
    // recording and stay out of the count in the notice.
    for (const QString& folder : emptyOrphans()) {
        if (leftAlone().contains(canonicalFolder(folder))) continue;
        RecordingsFolder::trash(folder, m_root);
    }
    setFound({});
    notice(moved > 0 ? QStringLiteral("В Корзине: ") + records(moved) : QStringLiteral("Убирать нечего"));
}

// Lists folders holding no file with an audio extension; one with only other files, such as notes,
// counts as empty here.
QStringList UnfinishedSessions::emptyOrphans() const {
    QStringList orphans;
    const QSet<QString> skipped = leftAlone();
    const QFileInfoList entries = QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (skipped.contains(canonicalFolder(entry.absoluteFilePath()))) continue;
        bool audio = false;
        for (const QString& file : visibleFiles(entry.absoluteFilePath())) {
            if (audioExtensions.contains(QFileInfo(file).suffix().toLower())) audio = true;
        }
        if (!audio) orphans.append(entry.absoluteFilePath());
    }
    return orphans;
}

QString UnfinishedSessions::folderSize() const {
    // A root that does not exist yet reads as "пусто" and is not measured.
    if (!QFileInfo(m_root).isDir()) return sizeText(0);
    return sizeText(FolderSize::measure(m_root));
}

void UnfinishedSessions::cleanOrphans() {
    // Brings back a strip the user had closed, since this look was asked for explicitly.
    setDismissed(false);
    // Set by hand because look() does not touch the flag; a later lookOnce() then does nothing,
    // and the same find is not announced twice.
    m_looked = true;
    look();
    if (m_found.isEmpty()) {
        notice(QStringLiteral("Лишних записей нет"));
        return;
    }
    AppState& state = app ? *app : AppState::shared();
    // During a recording the add route shows the live page: leave it there.
    if (state.addMode() != AppState::AddMode::recording) {
        state.setRoute(AppState::Route::add);
        state.setAddMode(AppState::AddMode::idle);
    }
    notice(records(count()) + QStringLiteral(" без расшифровки · ") + weight());
}

void UnfinishedSessions::notice(const QString& text) {
    (app ? *app : AppState::shared()).showNotice(text);
}

} // namespace sorvel::proto
