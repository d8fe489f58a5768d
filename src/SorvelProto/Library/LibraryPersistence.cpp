#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelStorage/Async/Detach.h"

#include <array>
#include <charconv>
#include <cmath>

namespace sorvel::proto {

struct Library::Copies {
    QHash<int, QString> uuid;
    QHash<int, QString> madeOn;
    QHash<int, QDateTime> changed;
    QHash<int, QByteArray> lastWritten;
    QDateTime now;
};

namespace {

double shadeOf(int voice) {
    switch (voice) {
    case 0:
        return 1.0;
    case 100:
        return 0.72;
    case 101:
        return 0.5;
    case 102:
        return 0.34;
    case 103:
    case Voice::unknownID:
        return 0.26;
    default:
        return 0.5;
    }
}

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
    QList<double> numbers;
    for (const QString& piece : caption.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        if (ok && !piece.contains(QLatin1Char(' '))) numbers.append(double(number));
    }
    if (numbers.size() == 2) return numbers[0] * 60 + numbers[1];
    if (numbers.size() == 3) return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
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
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return std::nullopt;
    bool ok = false;
    const int number = words.back().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return number;
}

QString Library::shape(const Item& item, const QList<Turn>& turns,
                       const std::optional<SorvelLink::Digest>& summary,
                       const std::optional<ProcessingIdentity>& identity,
                       const std::optional<RecordProcessingState>& state) {
    const QChar dot(0x00B7), newline(QLatin1Char('\n'));
    QString text;
    qsizetype size = item.title.size() + 64;
    for (const Turn& turn : turns)
        size += turn.text.size() + turn.voice.name.size() + 16;
    text.reserve(size);
    text += item.title;
    text += newline;
    text += item.duration;
    text += newline;
    text += shortestDoubleText(double(item.date.toMSecsSinceEpoch()) / 1000.0);
    for (const Turn& turn : turns) {
        text += newline;
        text += QString::number(turn.voice.id);
        text += dot;
        text += turn.voice.name;
        text += dot;
        text += turn.time;
        text += dot;
        text += turn.text;
    }
    if (summary) {
        text += newline;
        text += summary->shape();
    }
    if (identity) {
        text += newline;
        text += QStringLiteral("source") + dot + identity->describe();
    }
    if (state) {
        text += newline;
        text += QStringLiteral("processing") + dot + ProcessingPhases::rawValue(state->phase) + dot +
                shortestDoubleText(state->progress.value_or(-1)) + dot +
                (state->failure ? ProcessingFailures::rawValue(*state->failure) : QString());
    }
    return text;
}

QByteArray Library::fingerprintOf(const QString& shape) {
    // Two seeded hashes of the text: a change detector, not a defence against forgery, and
    // many times cheaper than a cryptographic digest over every line at every write.
    const std::array<size_t, 2> halves{qHash(QStringView(shape), size_t(0x9E3779B97F4A7C15ULL)),
                                       qHash(QStringView(shape), size_t(0xC2B2AE3D27D4EB4FULL))};
    return QByteArray(reinterpret_cast<const char*>(halves.data()), qsizetype(sizeof halves));
}

Item Library::newRecord(int id, ItemKind kind, const QDateTime& date, const QString& title,
                        const QString& duration) {
    Item record;
    record.id = id;
    record.kind = kind;
    record.date = date;
    record.title = title;
    record.when = date.toLocalTime().toString(QStringLiteral("HH:mm"));
    record.duration = duration;
    record.badge = ItemBadge::none();
    return record;
}

QByteArray Library::fingerprint(int item, const Item& record) const {
    return fingerprintOf(shape(record, m_turnsByItem.value(item), summary(item), processingIdentity(item),
                               processingState(item)));
}

LibraryStore::SavedItem Library::storedItem(const Item& item, Copies& copies, bool mint) const {
    const int n = item.id;
    LibraryStore::SavedItem saved;
    saved.id = n;
    if (const auto it = copies.uuid.constFind(n); it != copies.uuid.cend()) {
        saved.uuid = *it;
    } else if (mint) {
        if (!copies.madeOn.contains(n)) copies.madeOn.insert(n, QStringLiteral("mac"));
        const QString minted = freshID().toString(QUuid::WithoutBraces).toUpper();
        copies.uuid.insert(n, minted);
        saved.uuid = minted;
    }
    const QByteArray print = fingerprint(n, item);
    if (const auto last = copies.lastWritten.constFind(n);
        last == copies.lastWritten.cend() || *last != print) {
        copies.lastWritten.insert(n, print);
        copies.changed.insert(n, copies.now);
    }
    if (const auto madeOn = copies.madeOn.constFind(n); madeOn != copies.madeOn.cend())
        saved.madeOn = *madeOn;
    saved.changedAt = copies.changed.value(n, item.date);
    saved.title = item.title;
    saved.date = item.date;
    saved.duration = seconds(item.duration);
    saved.caption = item.duration;
    saved.kind = item.kind == ItemKind::document ? QStringLiteral("document") : QStringLiteral("recording");
    if (const auto audio = m_audioByItem.constFind(n); audio != m_audioByItem.cend())
        saved.audioPath = *audio;
    if (const auto lines = m_turnsByItem.constFind(n); lines != m_turnsByItem.cend()) {
        saved.turns.reserve(lines->size());
        for (const Turn& turn : *lines)
            saved.turns.append(
                {turn.voice.id, turn.label, std::nullopt, shadeOf(turn.voice.id), turn.text, turn.time});
    }
    if (const auto drops = m_droppedByItem.constFind(n); drops != m_droppedByItem.cend()) {
        for (const DroppedSegment& drop : *drops) {
            const bool repetition = drop.reason.kind == DroppedSegment::Reason::Kind::repetition;
            saved.dropped.append({drop.start, drop.end, drop.text, dropReason(drop.reason),
                                  repetition ? std::optional<int>(drop.reason.count) : std::nullopt});
        }
    }
    saved.summary = summary(n);
    if (const auto table = m_speakersByItem.constFind(n);
        table != m_speakersByItem.cend() && !table->empty()) {
        std::map<QString, QString> speakers;
        for (const auto& [voice, person] : *table)
            speakers[QString::number(voice)] = person.toString(QUuid::WithoutBraces).toUpper();
        saved.speakers = std::move(speakers);
    }
    saved.processingIdentity = processingIdentity(n);
    saved.processing = processingState(n);
    if (const auto marks = m_pendingMarksByItem.constFind(n); marks != m_pendingMarksByItem.cend())
        saved.pendingMarks = *marks;
    if (const auto shots = m_pendingShotsByItem.constFind(n); shots != m_pendingShotsByItem.cend())
        saved.pendingShots = *shots;
    return saved;
}

LibraryStore::Saved Library::storedForm() const {
    Copies copies{m_uuidByItem, m_madeOnByItem, m_changedByItem, m_lastWritten, now()};
    LibraryStore::Saved saved;
    saved.items.reserve(m_recorded.size());
    for (const Item& item : m_recorded)
        saved.items.append(storedItem(item, copies, false));
    saved.graves = allGraves();
    return saved;
}

void Library::persistThrowing() {
    if (m_readBroken) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека: не сохраняю - файл на диске не прочитался"));
        setStoreFailure(LibraryPersistenceError::sourceIsBroken().userText());
        throw LibraryPersistenceError::sourceIsBroken();
    }
    Trace::busy(QStringLiteral("библиотека · запись на диск"), [this] {
        // Identities, devices and change dates made while mapping count only once written.
        Copies copies{m_uuidByItem, m_madeOnByItem, m_changedByItem, m_lastWritten, now()};
        LibraryStore::Saved saved;
        saved.items.reserve(m_recorded.size());
        for (const Item& item : m_recorded)
            saved.items.append(storedItem(item, copies, true));
        saved.graves = allGraves();
        try {
            LibraryStore::save(saved, {.keepPrevious = m_keepPreviousOnce});
        } catch (...) {
            setStoreFailure(QStringLiteral("Библиотека не сохранилась: ") +
                            describe(std::current_exception()));
            throw;
        }
        m_keepPreviousOnce = false;
        m_uuidByItem = std::move(copies.uuid);
        m_madeOnByItem = std::move(copies.madeOn);
        m_changedByItem = std::move(copies.changed);
        m_lastWritten = std::move(copies.lastWritten);
        setStoreFailure(std::nullopt);
    });
}

void Library::persistQuietly() {
    try {
        persistThrowing();
    } catch (const std::exception&) {
        // storeFailure carries it.
    }
}

QCoro::Task<> Library::deferredSave(QPointer<Library> library, quint64 generation, Clock clock) {
    auto sleeping = clock.sleep(std::chrono::milliseconds(600));
    co_await sleeping;
    if (!library || library->m_persistGeneration != generation) co_return;
    library->persistQuietly();
}

void Library::persistSoon() {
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
