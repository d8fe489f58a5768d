/*
 * Turns a folder into an import source: each sweep lists the accepted files, drops the paths
 * already in m_seen and holds the rest in m_pending until they stop changing, then hands them over
 * as one batch. Sweeps come from start(), from the watcher's callback and, while a file is still
 * settling, from a two-second loop, because a file that has stopped changing need not cause
 * another folder event. Stopped watches and loops are not chased: their late callbacks compare
 * m_generation or m_timer with the number they were given and give up.
 */
#include "Processing/WatchedFolder.h"

#include "Notices/NoticeCenter.h"
#include "Processing/DocumentImport.h"
#include "Processing/ImportQueue.h"
#include "Processing/OpenPanel.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultDirectoryWatcher.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <algorithm>

namespace sorvel::proto {
namespace {

constexpr const char* pathKey = "sorvel.proto.watch.path";
constexpr const char* seenKey = "sorvel.proto.watch.seen";
constexpr const char* seededKey = "sorvel.proto.watch.documentsSeeded";

bool accepted(const QString& name) {
    return ImportQueue::canImport(name) || DocumentImport::isDocument(name);
}

} // namespace

WatchedFolder::WatchedFolder(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {
    // A watcher or receiver passed in is kept; only empty ones are filled, so start() and sweep()
    // can call both without a check.
    if (!m_dependencies.watcher) m_dependencies.watcher = std::make_unique<vault::VaultDirectoryWatcher>(0.4);
    if (!m_dependencies.hand) m_dependencies.hand = [](const QStringList& files) { ImportQueue::shared().add(files); };
    {
        const auto defaults = UserDefaults::standard();
        for (const QVariant& path : defaults->value(QLatin1String(seenKey)).toList())
            m_seen.insert(path.toString());
        const QVariant folder = defaults->value(QLatin1String(pathKey));
        // A missing, empty or non-string value leaves m_folder unset, and start() then does
        // nothing.
        if (folder.typeId() == QMetaType::QString && !folder.toString().isEmpty()) m_folder = folder.toString();
    }
    // Needs m_seen and m_folder already loaded: it lists the folder and adds to the set.
    seedDocumentsOnce();
}

// A sleeping settleLoop holds its own reference to the flag, so it can learn after this object is
// gone that it must not touch it.
WatchedFolder::~WatchedFolder() {
    *m_alive = false;
    if (m_dependencies.watcher) m_dependencies.watcher->stop();
}

WatchedFolder& WatchedFolder::shared() {
    static WatchedFolder* folder = new WatchedFolder(Dependencies{});
    return *folder;
}

WatchedFolder* WatchedFolder::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take the singleton as its own and delete an object that
    // C++ callers still use.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void WatchedFolder::setWatching(bool watching) {
    if (m_watching == watching) return;
    m_watching = watching;
    Q_EMIT watchingChanged();
}

void WatchedFolder::setFailure(std::optional<QString> failure) {
    if (m_watchFailure == failure) return;
    m_watchFailure = std::move(failure);
    Q_EMIT watchFailureChanged();
}

// Marks the documents already lying in the stored folder as seen, so that the first sweep doesn't
// import them. With no folder there is nothing to mark, since choose() marks whatever it finds.
void WatchedFolder::seedDocumentsOnce() {
    if (UserDefaults::standard()->value(QLatin1String(seededKey)).toBool()) return;
    if (!m_folder) {
        UserDefaults::standard()->setValue(QLatin1String(seededKey), true);
        return;
    }
    // A folder that can't be reached now leaves the flag unset, so the next launch tries again.
    if (!QFileInfo(*m_folder).isDir()) return;
    for (const QString& file : currentFiles())
        if (DocumentImport::isDocument(file)) m_seen.insert(file);
    persistSeen();
    UserDefaults::standard()->setValue(QLatin1String(seededKey), true);
}

QStringList WatchedFolder::currentFiles() const {
    QStringList files;
    if (!m_folder) return files;
    // Subfolders are not entered. The absolute path is the key in m_seen and m_pending, so a
    // renamed file counts as new.
    const QFileInfoList entries = QDir(*m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (accepted(entry.fileName())) files.append(entry.absoluteFilePath());
    return files;
}

// With limit 3, seen a, b, c, d and b, d present, there is room for one vanished path: c stays, a
// goes, and the result is b, c, d. Present paths are all kept, even when they alone exceed the
// limit.
QStringList WatchedFolder::trimmed(const QSet<QString>& seen, const QSet<QString>& present, int limit) {
    QStringList kept(seen.begin(), seen.end());
    std::sort(kept.begin(), kept.end());
    if (kept.size() <= limit) return kept;
    // Paths whose files are gone can be forgotten without a file coming back.
    QStringList stillThere;
    QStringList vanished;
    for (const QString& path : kept)
        (present.contains(path) ? stillThere : vanished).append(path);
    const qsizetype room = std::max<qsizetype>(limit - stillThere.size(), 0);
    QStringList result = stillThere;
    // Takes the vanished paths that sort last; the inner min keeps the start index from going
    // negative when there is more room than paths.
    result += vanished.mid(vanished.size() - std::min(room, vanished.size()));
    std::sort(result.begin(), result.end());
    return result;
}

void WatchedFolder::persistSeen() {
    QSet<QString> present;
    for (const QString& file : currentFiles())
        present.insert(file);
    const QStringList stored = trimmed(m_seen, present);
    // The set in memory takes the trimmed list too, so it matches what the next launch will load.
    m_seen = QSet<QString>(stored.begin(), stored.end());
    UserDefaults::standard()->setValue(QLatin1String(seenKey), stored);
}

void WatchedFolder::start() {
    if (!m_folder || m_watching) return;
    const quint64 generation = ++m_generation;
    QPointer<WatchedFolder> self(this);
    try {
        m_dependencies.watcher->start(*m_folder, [self, generation] {
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation] {
                    // A queued call can arrive after stop(), or after another folder was chosen;
                    // the generation then differs and the call is dropped.
                    if (self && self->m_watching && self->m_generation == generation) self->sweep();
                },
                Qt::QueuedConnection);
        });
    } catch (const SorvelError& error) {
        setWatching(false);
        setFailure(error.userText().isEmpty() ? error.traceText() : error.userText());
        return;
    }
    setWatching(true);
    setFailure(std::nullopt);
    // Finds files that arrived while nothing was watching, for which the watcher has no event to
    // report.
    sweep();
}

// Clearing m_pending makes unfinished files start their settling time afresh after a restart;
// m_seen stays, so taken files are not taken again.
void WatchedFolder::stop() {
    ++m_generation;
    m_dependencies.watcher->stop();
    setWatching(false);
    setFailure(std::nullopt);
    stopSettleWatch();
    m_pending.clear();
}

void WatchedFolder::forget() {
    stop();
    if (m_folder) {
        m_folder.reset();
        Q_EMIT folderChanged();
    }
    auto defaults = UserDefaults::standard();
    defaults->remove(QLatin1String(pathKey));
    UserDefaults::sync(*defaults);
}

void WatchedFolder::choose() {
    QFileDialog* dialog = OpenPanel::make(QStringLiteral("Всё новое в этой папке будет разбираться само"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Следить"));
    QPointer<WatchedFolder> self(this);
    // The dialog may outlive this object, hence the guarded pointer. Cancelling emits no
    // fileSelected and leaves the present watch running.
    connect(dialog, &QFileDialog::fileSelected, dialog, [self](const QString& folder) {
        if (self && !folder.isEmpty()) self->choose(folder);
    });
    dialog->open();
}

void WatchedFolder::choose(const QString& folder) {
    stop();
    m_folder = QFileInfo(folder).absoluteFilePath();
    Q_EMIT folderChanged();
    UserDefaults::standard()->setValue(QLatin1String(pathKey), *m_folder);
    const QStringList present = currentFiles();
    // Must come before start(), whose first sweep would otherwise treat the files already there as
    // new. The paths of the former folder are replaced, not merged.
    m_seen = QSet<QString>(present.begin(), present.end());
    persistSeen();
    start();
}

void WatchedFolder::sweep() {
    if (m_dependencies.onSweep) m_dependencies.onSweep();
    QStringList candidates;
    for (const QString& file : currentFiles())
        if (!m_seen.contains(file)) candidates.append(file);
    if (candidates.isEmpty()) {
        stopSettleWatch();
        return;
    }
    const QDateTime now = m_dependencies.clock.now();
    QStringList ready;
    bool settling = false;
    for (const QString& file : candidates) {
        const QFileInfo info(file);
        const QDateTime modified = info.lastModified();
        // The file may have vanished between the listing and this look.
        if (!info.exists() || !modified.isValid()) continue;
        const auto found = m_pending.find(file);
        if (found != m_pending.end() && found->size == info.size() && found->modified == modified) {
            // Time counts from our first look at this size and date, not from the file's own date,
            // which a copy may carry over from long ago. Seen first at 0 s and looked at every 2
            // s, an unchanged file is still settling at 4 s and taken at 6 s.
            if (found->since.msecsTo(now) >= 5000)
                ready.append(file);
            else
                settling = true;
        } else {
            // A new file, or one that changed since the last look, starts its wait from zero.
            m_pending.insert(file, {info.size(), modified, now});
            settling = true;
        }
    }
    if (!ready.isEmpty()) {
        QStringList names;
        for (const QString& file : ready) {
            m_seen.insert(file);
            m_pending.remove(file);
            names.append(QFileInfo(file).fileName());
        }
        // Stored before the files are handed over, so a sweep or a launch that follows doesn't
        // import them twice. A path once stored is skipped even if its content changes later.
        persistSeen();
        m_lastSeen = now.toLocalTime().toString(QStringLiteral("HH:mm"));
        Q_EMIT lastSeenChanged();
        m_dependencies.hand(ready);
        TransientNotice::show(ready.size() == 1 ? QStringLiteral("Новый файл в папке - разбираю")
                                                : QStringLiteral("Новых файлов: %1 - разбираю").arg(ready.size()));
        NoticeCenter::shared().post(NoticeKind::reminder, QStringLiteral("В папке появилось новое"),
                                    names.join(QStringLiteral(", ")));
    }
    if (settling)
        startSettleWatch();
    else
        stopSettleWatch();
}

void WatchedFolder::startSettleWatch() {
    if (m_timerRunning) return;
    m_timerRunning = true;
    // The loop gets a fresh number, which sets it apart from an earlier one that may still be
    // asleep.
    settleLoop(m_generation, ++m_timer);
}

// The loop isn't cancelled; it wakes once more, finds another number and ends.
void WatchedFolder::stopSettleWatch() {
    if (!m_timerRunning) return;
    m_timerRunning = false;
    ++m_timer;
}

QCoro::Task<> WatchedFolder::settleLoop(quint64 generation, quint64 timer) {
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because the coroutine can outlast the object during the sleep.
    const Clock clock = m_dependencies.clock;
    while (true) {
        auto tick = clock.sleep(std::chrono::milliseconds(2000));
        co_await tick;
        // The alive flag comes first: the other conditions read members, which are gone once it is
        // false.
        if (!*alive || m_timer != timer || !m_timerRunning) co_return;
        if (!m_watching || m_generation != generation) co_return;
        sweep();
    }
}

} // namespace sorvel::proto
