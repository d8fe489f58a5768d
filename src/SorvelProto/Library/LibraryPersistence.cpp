#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Fingerprint.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/LibraryWriter.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SorvelError.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>

#include <array>
#include <cmath>
#include <coroutine>
#include <ctime>
#include <mutex>

namespace sorvel::proto {

// The state a write stores, taken at one moment. The copies share their data with the library's
// own until either side changes, so taking them costs next to nothing and the write may read
// them on another thread while the library goes on.
struct Library::Contents {
    QList<Item> recorded;
    TurnStore::Frozen turns;
    QHash<int, SpeakerTable> speakers;
    QHash<int, QString> audio;
    QHash<int, QList<DroppedSegment>> dropped;
    QHash<int, ProcessingIdentity> identities;
    QHash<int, RecordProcessingState> processing;
    QHash<int, QList<int>> marks;
    QHash<int, Shots> shots;
    QHash<int, QString> uuid;
    QHash<int, QString> madeOn;
    QHash<int, QDateTime> changed;
    QHash<int, SorvelLink::Digest> summaries;
    QList<SorvelLink::Grave> graves;
    std::shared_ptr<EncodedRecords> encoded;
};

// A record's bytes are encoded again only when what it stores changed: a processing step over a
// large library changes one record, and encoding all of them each time held the main thread.
// Writes run one at a time, but the sync one and a quiet one take turns across threads.
struct Library::EncodedRecords {
    // What a record's bytes were made from. An unchanged record is told by comparing these with
    // the library's values in place: making its stored form to compare cost more than the rest
    // of a write.
    struct Source {
        QString title;
        QString duration;
        QDateTime date;
        ItemKind kind = ItemKind::recording;
        quint64 lines = 0;
        std::optional<QString> uuid;
        std::optional<QString> madeOn;
        std::optional<QDateTime> changed;
        std::optional<QString> audio;
        std::optional<QList<DroppedSegment>> dropped;
        std::optional<SorvelLink::Digest> summary;
        std::optional<SpeakerTable> speakers;
        std::optional<ProcessingIdentity> identity;
        std::optional<RecordProcessingState> processing;
        std::optional<QList<int>> marks;
        std::optional<Shots> shots;
    };
    struct Entry {
        Source source;
        QByteArray bytes;
        // The last encoding that held the record.
        quint64 pass = 0;
    };

    static Source sourceOf(const Item& item, const Contents& contents);
    static bool unchanged(const Source& source, const Item& item, const Contents& contents);

    std::mutex lock;
    QHash<int, Entry> entries;
    quint64 passes = 0;
};

// What one write gave a record beyond its content, and what the library held there before.
struct Library::Stamp {
    int item = 0;
    std::optional<QString> uuid;
    std::optional<QString> madeOn;
    // The record as written, when that differs from the state kept so far (0: none kept).
    std::optional<Written> written;
    quint64 writtenBefore = 0;
    // A new change date, for content that changed.
    std::optional<QDateTime> changedAt;
    std::optional<QDateTime> changedBefore;
};

struct Library::Outgoing {
    QString path;
    LibraryStore::SaveOptions options;
    Contents contents;
    std::vector<Stamp> stamps;
};

namespace {

template <typename Value>
bool keptEquals(const std::optional<Value>& kept, const Value* current) {
    return current ? kept && *kept == *current : !kept;
}

template <typename Value>
const Value* entryIn(const QHash<int, Value>& map, int key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? nullptr : &*it;
}

template <typename Value>
std::optional<Value> optionalEntry(const QHash<int, Value>& map, int key) {
    const Value* value = entryIn(map, key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

const QString savingLabel = QStringLiteral("библиотека · запись на диск");

QString dropReason(const whisper::WhisperDroppedSegment::Reason& reason) {
    using Kind = whisper::WhisperDroppedSegment::Reason::Kind;
    switch (reason.kind) {
    case Kind::repetition:
        return QStringLiteral("repetition");
    case Kind::silence:
        return QStringLiteral("silence");
    case Kind::knownFiller:
        return QStringLiteral("knownFiller");
    case Kind::lowConfidence:
        return QStringLiteral("lowConfidence");
    case Kind::gibberish:
        return QStringLiteral("gibberish");
    case Kind::noText:
        return QStringLiteral("noText");
    }
    return {};
}

QString characterWord(int n) {
    return plural(n, QStringLiteral("знак"), QStringLiteral("знака"), QStringLiteral("знаков"));
}

} // namespace

QString Library::length(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const qint64 total = qint64(std::min(std::round(seconds), 1e12));
    if (total < 3600)
        return QStringLiteral("%1:%2")
            .arg(total / 60, 2, 10, QLatin1Char('0'))
            .arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

double Library::seconds(const QString& caption) {
    // Read in place: every save reads every record's caption.
    std::array<double, 3> numbers{};
    qsizetype count = 0;
    for (const QStringView piece : QStringView(caption).tokenize(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        if (!ok || piece.contains(u' ')) continue;
        if (count < qsizetype(numbers.size())) numbers[size_t(count)] = double(number);
        ++count;
    }
    if (count == 2) return numbers[0] * 60 + numbers[1];
    if (count == 3) return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    return 0;
}

ItemBadge Library::badge(const RecordProcessingState& state) {
    switch (state.phase) {
    case ProcessingPhase::pending:
        return ItemBadge::working(-1);
    case ProcessingPhase::transcribing:
        return ItemBadge::working(state.progress ? int(std::trunc(*state.progress * 100)) : -1);
    case ProcessingPhase::finalizing:
        return ItemBadge::finalizing();
    case ProcessingPhase::failed:
        return ItemBadge::failed();
    }
    return ItemBadge::none();
}

std::optional<int> Library::labelNumber(const QString& label) {
    // The last of the words between spaces.
    QStringView rest(label);
    while (!rest.isEmpty() && rest.back() == QLatin1Char(' '))
        rest.chop(1);
    if (rest.isEmpty()) return std::nullopt;
    bool ok = false;
    const int number = rest.mid(rest.lastIndexOf(QLatin1Char(' ')) + 1).toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return number;
}

QString Library::timeOfDay(const QDateTime& date) {
    // The C library's local time, which Qt's conversion also takes, without Qt's new look at the
    // zone on every call: that look cost more than the rest of a record at start-up.
    static constexpr qint64 year3000 = 32503680000;
    const qint64 seconds = date.isValid() ? date.toSecsSinceEpoch() : -1;
    tm local{};
    const time_t at = time_t(seconds);
    if (seconds < 0 || seconds >= year3000 || !localtime_r(&at, &local))
        return date.toLocalTime().toString(QStringLiteral("HH:mm"));
    const char16_t text[] = {char16_t(u'0' + local.tm_hour / 10), char16_t(u'0' + local.tm_hour % 10), u':',
                             char16_t(u'0' + local.tm_min / 10), char16_t(u'0' + local.tm_min % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 5);
}

Item Library::newRecord(int id, ItemKind kind, const QDateTime& date, const QString& title,
                        const QString& duration) {
    Item record;
    record.id = id;
    record.kind = kind;
    record.date = date;
    record.title = title;
    record.when = timeOfDay(date);
    record.duration = duration;
    record.badge = ItemBadge::none();
    return record;
}

Library::Written Library::written(const Item& record) const {
    const int n = record.id;
    return {record.title,
            record.duration,
            record.date,
            m_turnsByItem.entry(n).value_or(TurnStore::Entry()),
            optionalEntry(m_summaryByItem, n),
            optionalEntry(m_processingIdentityByItem, n),
            optionalEntry(m_processingByItem, n),
            std::nullopt,
            0};
}

bool Library::unchangedSince(const Written& written, const Item& record) const {
    const int n = record.id;
    return written.lines.revision == m_turnsByItem.revision(n) && written.title == record.title &&
           written.duration == record.duration && written.date == record.date &&
           keptEquals(written.summary, entryIn(m_summaryByItem, n)) &&
           keptEquals(written.identity, entryIn(m_processingIdentityByItem, n)) &&
           keptEquals(written.state, entryIn(m_processingByItem, n));
}

const QByteArray& Library::fingerprint(const Written& written) {
    if (written.print) return *written.print;
    const std::string_view dot = "\u00B7";
    const QByteArray lines = TurnStore::print(written.lines);
    Fingerprint print;
    print << QStringView(written.title) << '\n'
          << QStringView(written.duration) << '\n'
          << QStringView(shortestDoubleText(double(written.date.toMSecsSinceEpoch()) / 1000.0)) << '\n'
          << std::string_view(lines.constData(), std::size_t(lines.size()));
    if (const auto& summary = written.summary) print << '\n' << QStringView(summary->shape());
    if (const auto& identity = written.identity)
        print << '\n' << "source" << dot << QStringView(identity->describe());
    if (const auto& state = written.state)
        print << '\n'
              << "processing" << dot << QStringView(ProcessingPhases::rawValue(state->phase)) << dot
              << QStringView(shortestDoubleText(state->progress.value_or(-1))) << dot
              << QStringView(state->failure ? ProcessingFailures::rawValue(*state->failure) : QString());
    written.print = print.digest();
    return *written.print;
}

Library::EncodedRecords::Source Library::EncodedRecords::sourceOf(const Item& item, const Contents& contents) {
    const int n = item.id;
    return {item.title,
            item.duration,
            item.date,
            item.kind,
            contents.turns.revision(n),
            optionalEntry(contents.uuid, n),
            optionalEntry(contents.madeOn, n),
            optionalEntry(contents.changed, n),
            optionalEntry(contents.audio, n),
            optionalEntry(contents.dropped, n),
            optionalEntry(contents.summaries, n),
            optionalEntry(contents.speakers, n),
            optionalEntry(contents.identities, n),
            optionalEntry(contents.processing, n),
            optionalEntry(contents.marks, n),
            optionalEntry(contents.shots, n)};
}

bool Library::EncodedRecords::unchanged(const Source& source, const Item& item, const Contents& contents) {
    const int n = item.id;
    return source.lines == contents.turns.revision(n) && source.kind == item.kind && source.title == item.title &&
           source.duration == item.duration && source.date == item.date &&
           keptEquals(source.uuid, entryIn(contents.uuid, n)) &&
           keptEquals(source.madeOn, entryIn(contents.madeOn, n)) &&
           keptEquals(source.changed, entryIn(contents.changed, n)) &&
           keptEquals(source.audio, entryIn(contents.audio, n)) &&
           keptEquals(source.dropped, entryIn(contents.dropped, n)) &&
           keptEquals(source.summary, entryIn(contents.summaries, n)) &&
           keptEquals(source.speakers, entryIn(contents.speakers, n)) &&
           keptEquals(source.identity, entryIn(contents.identities, n)) &&
           keptEquals(source.processing, entryIn(contents.processing, n)) &&
           keptEquals(source.marks, entryIn(contents.marks, n)) && keptEquals(source.shots, entryIn(contents.shots, n));
}

LibraryStore::SavedItem Library::storedItem(const Item& item, const Contents& contents) {
    const int n = item.id;
    LibraryStore::SavedItem saved;
    saved.id = n;
    saved.uuid = optionalEntry(contents.uuid, n);
    saved.madeOn = optionalEntry(contents.madeOn, n);
    saved.changedAt = contents.changed.value(n, item.date);
    saved.title = item.title;
    saved.date = item.date;
    saved.duration = seconds(item.duration);
    saved.caption = item.duration;
    saved.kind = item.kind == ItemKind::document ? QStringLiteral("document") : QStringLiteral("recording");
    saved.audioPath = optionalEntry(contents.audio, n);
    if (const auto* drops = entryIn(contents.dropped, n)) {
        saved.dropped.reserve(drops->size());
        for (const DroppedSegment& drop : *drops) {
            const bool repetition = drop.reason.kind == DroppedSegment::Reason::Kind::repetition;
            saved.dropped.append({drop.start, drop.end, drop.text, dropReason(drop.reason),
                                  repetition ? std::optional<int>(drop.reason.count) : std::nullopt});
        }
    }
    saved.summary = optionalEntry(contents.summaries, n);
    if (const auto* table = entryIn(contents.speakers, n); table && !table->empty()) {
        std::map<QString, QString> speakers;
        for (const auto& [voice, person] : *table)
            speakers[QString::number(voice)] = upperCaseUuid(person);
        saved.speakers = std::move(speakers);
    }
    saved.processingIdentity = optionalEntry(contents.identities, n);
    saved.processing = optionalEntry(contents.processing, n);
    saved.pendingMarks = optionalEntry(contents.marks, n);
    saved.pendingShots = optionalEntry(contents.shots, n);
    return saved;
}

Library::Contents Library::contents() const {
    return {m_recorded, m_turnsByItem.freeze(), m_speakersByItem, m_audioByItem, m_droppedByItem,
            m_processingIdentityByItem, m_processingByItem, m_pendingMarksByItem, m_pendingShotsByItem,
            m_uuidByItem, m_madeOnByItem, m_changedByItem, m_summaryByItem, allGraves(), m_encoded};
}

Library::Outgoing Library::outgoing(bool mint) const {
    Outgoing out{LibraryStore::fileURL(), {.keepPrevious = m_keepPreviousOnce}, contents(), {}};
    Contents& contents = out.contents;
    const QDateTime stamp = now();
    for (const Item& item : m_recorded) {
        const int n = item.id;
        Stamp given{n};
        // Identities, devices and change dates given here count only once written.
        if (mint && !m_uuidByItem.contains(n)) {
            given.uuid = upperCaseUuid(freshID());
            contents.uuid.insert(n, *given.uuid);
            if (!m_madeOnByItem.contains(n)) {
                given.madeOn = QStringLiteral("linux");
                contents.madeOn.insert(n, *given.madeOn);
            }
        }
        // Only a record that may have changed since its last write has its digests compared.
        const Written* last = entryIn(m_lastWritten, n);
        if (!last || !unchangedSince(*last, item)) {
            Written now = written(item);
            given.writtenBefore = last ? last->generation : 0;
            if (!last || fingerprint(*last) != fingerprint(now)) {
                given.changedAt = stamp;
                given.changedBefore = optionalEntry(m_changedByItem, n);
                contents.changed.insert(n, stamp);
            }
            given.written = std::move(now);
        }
        if (given.uuid || given.written) out.stamps.push_back(std::move(given));
    }
    return out;
}

std::shared_ptr<Library::EncodedRecords> Library::noEncodedRecords() {
    return std::make_shared<EncodedRecords>();
}

QByteArray Library::encode(const Contents& contents, qsizetype expectedSize) {
    JsonWriter writer(expectedSize + expectedSize / 16 + 4096);
    if (!contents.encoded) {
        LibraryStore::writeDocument(
            writer, contents.graves, contents.recorded.size(), [&](JsonWriter& out, qsizetype i) {
                const Item& item = contents.recorded[i];
                LibraryStore::writeItem(out, storedItem(item, contents),
                                        [&](JsonWriter& lines) { contents.turns.write(item.id, lines); });
            });
        return writer.take();
    }
    EncodedRecords& cache = *contents.encoded;
    const std::lock_guard lock(cache.lock);
    QHash<int, EncodedRecords::Entry>& kept = cache.entries;
    const quint64 pass = ++cache.passes;
    qsizetype held = 0;
    // A record inside the document's "items" array stands two containers deep.
    constexpr std::size_t itemDepth = 2;
    LibraryStore::writeDocument(
        writer, contents.graves, contents.recorded.size(), [&](JsonWriter& out, qsizetype i) {
            const Item& item = contents.recorded[i];
            auto found = kept.find(item.id);
            if (found == kept.end() || !EncodedRecords::unchanged(found->source, item, contents)) {
                JsonWriter one(found == kept.end() ? 4096 : found->bytes.size() + 1024, itemDepth);
                LibraryStore::writeItem(one, storedItem(item, contents),
                                        [&](JsonWriter& turns) { contents.turns.write(item.id, turns); });
                const bool counted = found != kept.end() && found->pass == pass;
                found = kept.insert(item.id, {EncodedRecords::sourceOf(item, contents), one.take(), pass});
                if (!counted) ++held;
            } else if (found->pass != pass) {
                found->pass = pass;
                ++held;
            }
            out.fragment(found->bytes);
        });
    // Records gone since the last encoding.
    if (kept.size() != held) kept.removeIf([&](const auto& entry) { return entry.value().pass != pass; });
    return writer.take();
}

LibraryStore::Saved Library::storedForm() const {
    const Outgoing out = outgoing(false);
    LibraryStore::Saved saved;
    saved.items.reserve(out.contents.recorded.size());
    for (const Item& item : out.contents.recorded) {
        LibraryStore::SavedItem stored = storedItem(item, out.contents);
        stored.turns = out.contents.turns.savedTurns(item.id);
        saved.items.append(std::move(stored));
    }
    saved.graves = out.contents.graves;
    return saved;
}

void Library::writeOnceThereIsRoom() {
    if (!m_roomWatch) {
        m_roomWatch = new QTimer(this);
        m_roomWatch->setInterval(2000);
        connect(m_roomWatch, &QTimer::timeout, this, [this] {
            QStorageInfo disk(QFileInfo(LibraryStore::fileURL()).absolutePath());
            disk.refresh();
            // Room for the list and its temporary side by side, and some to spare.
            if (disk.bytesAvailable() < 2 * m_writtenSize + (qint64(1) << 20)) return;
            m_roomWatch->stop();
            Trace::write(Trace::Kind::state, QStringLiteral("библиотека: на диске снова есть место - сохраняю"));
            persistQuietly();
        });
    }
    if (!m_roomWatch->isActive()) m_roomWatch->start();
}

void Library::finishWrite(const std::vector<Stamp>& stamps, std::exception_ptr error) {
    if (error) {
        setStoreFailure(QStringLiteral("Библиотека не сохранилась: ") + describe(error));
        if (isDiskFull(error)) writeOnceThereIsRoom();
        return;
    }
    if (m_roomWatch) m_roomWatch->stop();
    for (const Stamp& given : stamps) {
        const int n = given.item;
        // A record removed since the write took its state keeps nothing of it.
        if (m_forgottenSinceOutgoing.contains(n) || indexOf(n) < 0) continue;
        if (given.uuid && !m_uuidByItem.contains(n)) m_uuidByItem.insert(n, *given.uuid);
        if (given.madeOn && !m_madeOnByItem.contains(n)) m_madeOnByItem.insert(n, *given.madeOn);
        if (given.changedAt && optionalEntry(m_changedByItem, n) == given.changedBefore)
            m_changedByItem.insert(n, *given.changedAt);
        if (given.written) {
            const Written* last = entryIn(m_lastWritten, n);
            if ((last ? last->generation : 0) == given.writtenBefore) {
                Written now = *given.written;
                now.generation = ++m_writtenGenerations;
                m_lastWritten.emplace(n, std::move(now));
            }
        }
    }
    m_keepPreviousOnce = false;
    setStoreFailure(std::nullopt);
}

void Library::refuseWrite() {
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("библиотека: не сохраняю - файл на диске не прочитался"));
    setStoreFailure(LibraryPersistenceError::sourceIsBroken().userText());
}

struct Library::SaveAwaiter {
    std::shared_ptr<Joined::Caller> caller;

    ~SaveAwaiter() {
        // A frame that goes while it waits is never resumed.
        caller->waiting = {};
    }
    [[nodiscard]] bool await_ready() const noexcept { return caller->done; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { caller->waiting = waiting; }
    void await_resume() const {
        if (caller->error) std::rethrow_exception(caller->error);
    }
};

void Library::resumeCallers(Joined& joined, std::exception_ptr error) {
    for (const std::shared_ptr<Joined::Caller>& caller : joined.callers) {
        caller->error = error;
        caller->done = true;
        // Queued, never inline: a caller goes on neither inside the writer's delivery nor inside
        // another caller's settle(); and not at all once the library is gone. In the writer's
        // turns, beside its deliveries.
        QMetaObject::invokeMethod(
            &LibraryWriter::shared(),
            [caller, library = QPointer<Library>(this)] {
                if (!library) return;
                if (const std::coroutine_handle<> waiting = std::exchange(caller->waiting, {}))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
    joined.callers.clear();
}

void Library::endSave(Joined& joined, const std::vector<Stamp>& stamps, std::exception_ptr error) {
    if (error)
        for (auto caller = joined.callers.rbegin(); caller != joined.callers.rend(); ++caller)
            if (const Undo undo = std::exchange((*caller)->undo, {})) undo();
    finishWrite(stamps, error);
    resumeCallers(joined, error);
}

void Library::requestSave(std::shared_ptr<Joined::Caller> caller) {
    if (m_waitingSave) {
        if (caller) m_waitingSave->callers.push_back(std::move(caller));
        return;
    }
    auto joined = std::make_shared<Joined>();
    // Before the request: the save may start, and even end, within it.
    if (caller) joined->callers.push_back(std::move(caller));
    m_waitingSave = joined;
    auto stamps = std::make_shared<std::vector<Stamp>>();
    auto written = std::make_shared<qsizetype>(0);
    [[maybe_unused]] const bool asked = LibraryWriter::shared().request(
        this,
        [this, joined, stamps, written]() -> LibraryWriter::Work {
            // Its state is taken now: a change from here on asks for the next save.
            if (m_waitingSave == joined) m_waitingSave.reset();
            return Trace::busy(savingLabel, [&]() -> LibraryWriter::Work {
                auto out = std::make_shared<Outgoing>(outgoing(true));
                m_forgottenSinceOutgoing.clear();
                *stamps = std::move(out->stamps);
                return [out, written, expected = m_writtenSize] {
                    const QByteArray bytes = encode(out->contents, expected);
                    LibraryStore::store(out->path, bytes, out->options);
                    *written = bytes.size();
                };
            });
        },
        [this, joined, stamps, written](std::exception_ptr error) {
            if (!error) m_writtenSize = *written;
            endSave(*joined, *stamps, error);
        });
    // The library asks for its saves only here: none of its own could have been waiting.
    Q_ASSERT(asked);
}

void Library::persistThrowing() {
    if (m_readBroken) {
        refuseWrite();
        throw LibraryPersistenceError::sourceIsBroken();
    }
    Trace::busy(savingLabel, [this] {
        // Writes asked for earlier go first; one of this library's that has not started is
        // this write's own state, older, and its callers get this write's outcome.
        const std::shared_ptr<Joined> standing = std::exchange(m_waitingSave, nullptr);
        LibraryWriter::shared().withdraw(this);
        LibraryWriter::shared().settle();
        Outgoing out = outgoing(true);
        m_forgottenSinceOutgoing.clear();
        std::exception_ptr error;
        try {
            const QByteArray bytes = encode(out.contents, m_writtenSize);
            LibraryStore::store(out.path, bytes, out.options);
            m_writtenSize = bytes.size();
        } catch (...) {
            error = std::current_exception();
        }
        if (standing)
            endSave(*standing, out.stamps, error);
        else
            finishWrite(out.stamps, error);
        if (error) std::rethrow_exception(error);
    });
}

void Library::persistUndoing(const Undo& undo) {
    try {
        persistThrowing();
    } catch (...) {
        if (undo) undo();
        throw;
    }
}

QCoro::Task<> Library::persistAwaited(Undo undo) {
    if (m_readBroken) {
        refuseWrite();
        if (undo) undo();
        throw LibraryPersistenceError::sourceIsBroken();
    }
    auto caller = std::make_shared<Joined::Caller>();
    caller->undo = std::move(undo);
    requestSave(caller);
    SaveAwaiter saved{caller};
    co_await saved;
}

void Library::persistQuietly() {
    if (m_readBroken) {
        refuseWrite();
        return;
    }
    requestSave({});
}

void Library::encodeAhead() {
    if (m_readBroken) return;
    LibraryWriter::shared().prepareAhead(this, [this]() -> LibraryWriter::Work {
        auto now = std::make_shared<Contents>(contents());
        return [now, expected = m_writtenSize] { encode(*now, expected); };
    });
}

void Library::flush() {
    if (m_deferredPending) {
        m_deferredPending = false;
        ++m_persistGeneration;
        persistQuietly();
    }
    LibraryWriter::shared().settle();
}

QCoro::Task<> Library::deferredSave(QPointer<Library> library, quint64 generation, Clock clock) {
    auto sleeping = clock.sleep(std::chrono::milliseconds(600));
    co_await sleeping;
    if (!library || library->m_persistGeneration != generation) co_return;
    library->m_deferredPending = false;
    library->persistQuietly();
}

void Library::persistSoon() {
    m_deferredPending = true;
    const quint64 generation = ++m_persistGeneration;
    async::detach(deferredSave(QPointer<Library>(this), generation, m_clock),
                  QStringLiteral("библиотека: отложенная запись"), this);
}

int Library::addText(const QString& text, const std::optional<QString>& title) {
    const QString trimmed = text.trimmed();
    QString name;
    if (title) {
        name = *title;
    } else {
        const QList<qsizetype> marks = Graphemes::boundaries(trimmed);
        const QString head = trimmed.left(marks[std::min<qsizetype>(60, marks.size() - 1)]);
        for (const QString& line : head.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) {
                name = line.trimmed();
                break;
            }
        if (name.isEmpty()) name = QStringLiteral("Вставленный текст");
    }
    QList<Turn> lines;
    for (const QString& piece : trimmed.split(QLatin1Char('\n'))) {
        qsizetype from = 0, to = piece.size();
        while (from < to && (piece[from] == QLatin1Char(' ') || piece[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (piece[to - 1] == QLatin1Char(' ') || piece[to - 1] == QLatin1Char('\t')))
            --to;
        if (to == from) continue;
        lines.append({freshID(), Voice::unknown(), Voice::unknown().name, std::nullopt,
                      piece.mid(from, to - from), QStringLiteral("00:00")});
    }
    const int id = m_nextID++;
    const QDateTime date = now();
    const int characters = Graphemes::count(trimmed);
    Item record = newRecord(id, ItemKind::document, date, name,
                            QStringLiteral("%1 %2").arg(characters).arg(characterWord(characters)));
    record.origin = QStringLiteral("Вставленный текст");
    m_turnsByItem.insert(id, lines);
    insertRecord(0, std::move(record));
    persistQuietly();
    if (const auto& tap = LibraryHooks::shared().tapSound) tap(QStringLiteral("timeline_day_open"));
    return id;
}

} // namespace sorvel::proto
