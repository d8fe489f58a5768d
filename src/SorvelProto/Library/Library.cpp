/*
 * Starts, resets and answers for the library in memory: the constructor and reopen fill it through
 * restoreFromFile, then leave startUpPasses to the event loop. m_recorded holds the order of the
 * records, while most other facts about a record sit in separate containers keyed by its integer
 * id, so a query is a lookup with an empty answer for an id that has no entry. The row helpers
 * change m_recorded, mark the row cache stale where ids move, and only then emit, so that a
 * listener may query at once. Introduction items come from ProtoData and are joined on at read
 * time unless hidden.
 */
#include "SorvelProto/Library/Library.h"

#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryWriter.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelProto/Library/ProtoData.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace sorvel::proto {

namespace {

const QString introHiddenKey = QStringLiteral("sorvel.proto.intro.hidden");

// Compares voice and weight pair by pair, so the same shares in another order count as different,
// as do lists of unequal length. Ids are left out on purpose: see refreshShares.
bool sameShares(const QList<Share>& a, const QList<Share>& b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Share& x, const Share& y) {
        return x.voice == y.voice && x.weight == y.weight;
    });
}

} // namespace

Library::Library(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock)) {
    m_encoded = noEncodedRecords();
    m_introductionHidden = UserDefaults::standard()->value(introHiddenKey, false).toBool();
    restoreFromFile();
    // Set before the timer is queued: a reopen that comes before the event loop runs sees it and
    // does not queue the passes a second time.
    m_startUpPending = true;
    QPointer<Library> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->startUpPasses();
    });
    // Writes run on another thread: the application waits for them before it ends.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Library::flush);
}

// Covers libraries that are destroyed before the application ends; the one from shared() is not
// deleted here and relies on aboutToQuit.
Library::~Library() {
    flush();
}

// Works in a fixed order: stop pending writes, empty the memory, read the file, then emit. Signals
// about the new records wait until restoreFromFile has returned, so listeners do not see a
// half-filled library.
void Library::reopen() {
    m_deferredPending = false;
    // A deferred save that is still asleep holds the old number, finds another one on waking and
    // so counts as replaced.
    ++m_persistGeneration;
    // A save still waiting would be prepared now, in the new home, with the records forgotten
    // here: it goes; the one already under way wrote where it began.
    const std::shared_ptr<Joined> dropped = std::exchange(m_waitingSave, nullptr);
    // Withdrawing comes before settling; the other way round, settle could wait for the very save
    // that is to be dropped.
    LibraryWriter::shared().withdraw(this);
    LibraryWriter::shared().settle();
    // Who awaited the save that went wrote for records that are no longer here.
    if (dropped) resumeCallers(*dropped, std::make_exception_ptr(ProcessingAttemptError::stale()));
    m_recorded.clear();
    m_rows.clear();
    m_rowsKnown = false;
    // Revisions only rise: a view that read a record's lines must see new ones as new.
    for (const int item : m_turnsByItem.keys())
        m_turnsByItem.remove(item);
    m_speakersByItem.clear();
    m_audioByItem.clear();
    m_droppedByItem.clear();
    m_processingIdentityByItem.clear();
    m_processingByItem.clear();
    m_itemByProcessingIdentity.clear();
    m_pendingMarksByItem.clear();
    m_pendingShotsByItem.clear();
    // Ids start again from the same number as in a new library, and this has to precede
    // restoreFromFile, which fills the list anew.
    m_nextID = 1000;
    m_uuidByItem.clear();
    m_madeOnByItem.clear();
    m_changedByItem.clear();
    m_graves.clear();
    m_lastWritten.clear();
    m_summaryByItem.clear();
    m_readBroken = false;
    m_mintedUUIDs = false;
    m_cutAtStart.clear();
    m_keepPreviousOnce = false;
    m_damage.reset();
    m_previous.reset();
    m_unlistedAudio.clear();
    m_forgottenSinceOutgoing.clear();
    m_writtenSize = 0;
    setStoreFailure(std::nullopt);
    m_introductionHidden = UserDefaults::standard()->value(introHiddenKey, false).toBool();
    restoreFromFile();
    // Emitted without comparing old and new lists, unlike resetRecorded: even equal records now
    // have freshly read lines, audio and states behind them.
    Q_EMIT recordedReset();
    Q_EMIT recordedChanged();
    Q_EMIT introductionHiddenChanged();
    Q_EMIT damageChanged();
    raiseTranscriptRevision();
    ++m_audioRevision;
    Q_EMIT audioRevisionChanged();
    raiseDemoRevision();
    // A start whose passes have not run yet runs them once, over what was read now.
    if (m_startUpPending) return;
    m_startUpPending = true;
    QPointer<Library> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->startUpPasses();
    });
}

// Made on first use and kept until the process ends. The constructor connects to aboutToQuit only
// if a QCoreApplication exists by then, so the first call belongs after the application object is
// made.
Library& Library::shared() {
    static Library* library = new Library;
    return *library;
}

// A clock without a now function falls back to the system time in UTC.
QDateTime Library::now() const {
    return m_clock.now ? m_clock.now() : QDateTime::currentDateTimeUtc();
}

QList<Item> Library::items() const {
    if (m_introductionHidden) return m_recorded;
    QList<Item> result = m_recorded;
    result += ProtoData::items();
    return result;
}

// A false from visit ends the whole walk: when it comes from a stored record, the introduction
// items are not visited either.
void Library::visitItems(const std::function<bool(const Item&)>& visit) const {
    for (const Item& item : m_recorded)
        if (!visit(item)) return;
    if (m_introductionHidden) return;
    for (const Item& item : ProtoData::items())
        if (!visit(item)) return;
}

int Library::itemCount() const {
    return int(m_recorded.size() + (m_introductionHidden ? 0 : ProtoData::items().size()));
}

// Gives the row of a record id, or -1 when the list lacks it, as for an introduction item. The map
// is built on the first query after rows moved. With ids 7, 9, 7 the loop inserts rows 2, 1, 0,
// and the last insert for 7 overwrites row 2 with 0.
int Library::indexOf(int item) const {
    if (!m_rowsKnown) {
        m_rows.clear();
        m_rows.reserve(m_recorded.size());
        // From the end, so that the first of equal ids wins as a scan would find it.
        for (qsizetype i = m_recorded.size() - 1; i >= 0; --i)
            m_rows.insert(m_recorded[i].id, int(i));
        m_rowsKnown = true;
    }
    return m_rows.value(item, -1);
}

// Stored records are looked up first, so one that shares an id with an introduction item hides it.
std::optional<Item> Library::item(int id) const {
    const int row = indexOf(id);
    if (row >= 0) return m_recorded.at(row);
    if (!m_introductionHidden)
        for (const Item& demo : ProtoData::items())
            if (demo.id == id) return demo;
    return std::nullopt;
}

// Stored lines win even for the introduction's id; its built-in transcript is a fallback that goes
// away while the introduction is hidden.
QList<Turn> Library::turns(int item) const {
    if (const QList<Turn>* lines = m_turnsByItem.find(item)) return *lines;
    if (item == ProtoData::introductionID && !m_introductionHidden) return ProtoData::transcript();
    return {};
}

std::optional<QList<Turn>> Library::storedTurns(int item) const {
    if (const QList<Turn>* lines = m_turnsByItem.find(item)) return *lines;
    return std::nullopt;
}

std::optional<QString> Library::audio(int item) const {
    if (const auto it = m_audioByItem.constFind(item); it != m_audioByItem.cend()) return *it;
    if (item == ProtoData::introductionID) {
        const QString bundled = AppInfo::resourcesDirectory() + QStringLiteral("/sorvel_intro.mp3");
        // An empty directory is ruled out first, since the path would then start at the file
        // system's root. The file is looked for on each call, so a missing one gives no audio
        // rather than a dead path.
        if (!AppInfo::resourcesDirectory().isEmpty() && QFileInfo::exists(bundled)) return bundled;
    }
    return std::nullopt;
}

QList<Library::DroppedSegment> Library::dropped(int item) const {
    return m_droppedByItem.value(item);
}

std::optional<SorvelLink::Digest> Library::summary(int item) const {
    if (const auto it = m_summaryByItem.constFind(item); it != m_summaryByItem.cend()) return *it;
    return std::nullopt;
}

Library::SpeakerTable Library::speakerTable(int item) const {
    return m_speakersByItem.value(item);
}

// No table for the record and no entry for the voice both give nullopt; a caller cannot tell them
// apart here.
std::optional<QUuid> Library::speakerPerson(int voice, int item) const {
    const auto it = m_speakersByItem.constFind(item);
    if (it == m_speakersByItem.cend()) return std::nullopt;
    const auto entry = it->find(voice);
    if (entry == it->end()) return std::nullopt;
    return entry->second;
}

std::optional<QString> Library::uuid(int item) const {
    if (const auto it = m_uuidByItem.constFind(item); it != m_uuidByItem.cend()) return *it;
    return std::nullopt;
}

std::optional<QString> Library::madeOn(int item) const {
    if (const auto it = m_madeOnByItem.constFind(item); it != m_madeOnByItem.cend()) return *it;
    return std::nullopt;
}

std::optional<RecordProcessingState> Library::processingState(int item) const {
    if (const auto it = m_processingByItem.constFind(item); it != m_processingByItem.cend()) return *it;
    return std::nullopt;
}

std::optional<ProcessingIdentity> Library::processingIdentity(int item) const {
    if (const auto it = m_processingIdentityByItem.constFind(item); it != m_processingIdentityByItem.cend())
        return *it;
    return std::nullopt;
}

std::optional<int> Library::itemID(const ProcessingIdentity& identity) const {
    if (const auto it = m_itemByProcessingIdentity.constFind(identity);
        it != m_itemByProcessingIdentity.cend())
        return *it;
    return std::nullopt;
}

QList<int> Library::pendingMarks(int item) const {
    return m_pendingMarksByItem.value(item);
}

Library::Shots Library::pendingShots(int item) const {
    return m_pendingShotsByItem.value(item);
}

bool Library::hasNamedVoices(int item) const {
    return m_turnsByItem.anyShownName(item,
                                      [](const QString& name) { return !Voice::isAutomaticName(name); });
}

QDateTime Library::changed(int item) const {
    if (const auto it = m_changedByItem.constFind(item); it != m_changedByItem.cend()) return *it;
    // Stands in for a missing change date and lies far before 1970, so a record without one
    // compares as older than one dated in the present.
    return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
}

// Comes out sorted by uuid, the order of the map's keys.
QList<SorvelLink::Grave> Library::allGraves() const {
    QList<SorvelLink::Grave> graves;
    graves.reserve(qsizetype(m_graves.size()));
    for (const auto& [uuid, at] : m_graves)
        graves.append({uuid, at});
    return graves;
}

QList<Item> Library::syncableRecorded() const {
    QList<Item> result;
    for (const Item& item : m_recorded)
        if (!m_processingByItem.contains(item.id)) result.append(item);
    return result;
}

void Library::insertRecord(int row, Item item) {
    // An index remembered from a longer list stays usable: row 5 in a list of 3 becomes 3 and
    // appends. The signal carries the clamped row, which is where the record really went.
    row = std::clamp(row, 0, int(m_recorded.size()));
    m_recorded.insert(row, std::move(item));
    m_rowsKnown = false;
    Q_EMIT recordInserted(row);
    Q_EMIT recordedChanged();
}

// The row must exist, for instance one just taken from indexOf and checked against -1; nothing is
// clamped here.
void Library::removeRecordAt(int row) {
    m_recorded.removeAt(row);
    m_rowsKnown = false;
    Q_EMIT recordRemoved(row);
    Q_EMIT recordedChanged();
}

void Library::replaceRecordAt(int row, Item item) {
    if (m_recorded.at(row) == item) return;
    // Compared before the move below overwrites the old record. Replacing a record under the same
    // id moves no rows, so the cache stays valid.
    if (m_recorded.at(row).id != item.id) m_rowsKnown = false;
    m_recorded[row] = std::move(item);
    Q_EMIT recordChanged(row);
    Q_EMIT recordedChanged();
}

void Library::resetRecorded(QList<Item> records) {
    if (records == m_recorded) return;
    m_recorded = std::move(records);
    m_rowsKnown = false;
    Q_EMIT recordedReset();
    Q_EMIT recordedChanged();
}

// Sets or, with nullopt, removes the record's audio path. With notify false the map changes
// silently, and raising the revision is left to the caller.
void Library::setAudio(const std::optional<QString>& audio, int item, bool notify) {
    const auto it = m_audioByItem.constFind(item);
    const std::optional<QString> current =
        it == m_audioByItem.cend() ? std::nullopt : std::optional<QString>(*it);
    if (current == audio) {
        // The same path given anew may name a file made again there: a player showing the
        // record looks at it once more.
        if (notify && audio) {
            ++m_audioRevision;
            Q_EMIT audioRevisionChanged();
        }
        return;
    }
    if (audio)
        m_audioByItem.insert(item, *audio);
    else
        m_audioByItem.remove(item);
    if (notify) {
        ++m_audioRevision;
        Q_EMIT audioRevisionChanged();
        // Reached only when the path really changed; the same path given again returns above
        // without calling this hook.
        if (const auto& replaced = LibraryHooks::shared().linesReplaced) replaced(item);
    }
}

void Library::audioMade(int item) {
    const auto it = m_audioByItem.constFind(item);
    if (it == m_audioByItem.cend()) return;
    const QString audio = *it;
    // Hands back the path already stored, which takes the unchanged branch of setAudio: the
    // revision rises by one and the map stays as it is.
    setAudio(audio, item, true);
}

void Library::refreshShares(int item) {
    const int row = indexOf(item);
    std::optional<QList<Share>> computed = m_turnsByItem.shares(item);
    // Leaves the shares alone when the id has no row in the list or the line store has no shares
    // to give.
    if (row < 0 || !computed) return;
    // Shares get fresh ids whenever they are made; equal weights are no change worth a redraw.
    if (sameShares(*computed, m_recorded.at(row).shares)) return;
    Item updated = m_recorded.at(row);
    updated.shares = std::move(*computed);
    replaceRecordAt(row, std::move(updated));
}

// Goes through replaceRecordAt, so setting the badge a record already has emits nothing. The row
// must be valid.
void Library::setBadge(int row, const ItemBadge& badge) {
    Item updated = m_recorded.at(row);
    updated.badge = badge;
    replaceRecordAt(row, std::move(updated));
}

void Library::raiseTranscriptRevision() {
    setTranscriptRevision(m_transcriptRevision + 1);
}

void Library::setTranscriptRevision(int value) {
    if (value == m_transcriptRevision) return;
    m_transcriptRevision = value;
    Q_EMIT transcriptRevisionChanged();
}

// The same text twice emits once; nullopt clears the failure.
void Library::setStoreFailure(std::optional<QString> failure) {
    if (failure == m_storeFailure) return;
    m_storeFailure = std::move(failure);
    Q_EMIT storeFailureChanged();
}

// Fills the reverse map alone; the identity kept by item id is a separate entry. An identity
// indexed again points to the newer item.
void Library::indexIdentity(const ProcessingIdentity& identity, int item) {
    m_itemByProcessingIdentity.insert(identity, item);
}

// Without a hook the revert is dropped and the edit simply has no undo. The closure may outlive
// the library, so it holds a QPointer and does nothing once the library is gone.
void Library::registerUndo(const QString& title, std::function<void(Library&)> revert) {
    const auto& hook = LibraryHooks::shared().registerUndo;
    if (!hook) return;
    QPointer<Library> self(this);
    hook(title, [self, revert = std::move(revert)] {
        if (self) revert(*self);
    });
}

// The choice goes to the user defaults, not the library file, so no library write is asked for.
// The flag is set before the signals, so listeners that ask for items() get the list without the
// introduction. A repeated call changes nothing.
void Library::hideIntroduction() {
    if (m_introductionHidden) return;
    m_introductionHidden = true;
    UserDefaults::standard()->setValue(introHiddenKey, true);
    ++m_demoRevision;
    Q_EMIT introductionHiddenChanged();
    Q_EMIT demoRevisionChanged();
}

void Library::showIntroduction() {
    if (!m_introductionHidden) return;
    m_introductionHidden = false;
    UserDefaults::standard()->setValue(introHiddenKey, false);
    ++m_demoRevision;
    Q_EMIT introductionHiddenChanged();
    Q_EMIT demoRevisionChanged();
}

void Library::raiseDemoRevision() {
    ++m_demoRevision;
    Q_EMIT demoRevisionChanged();
}

} // namespace sorvel::proto
