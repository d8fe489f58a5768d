/*
 * Looks through the end of the journal for past model preparations and reports the totals once per
 * version. reportOnce sets the mark and checks the file, a detached task reads and counts on
 * another thread, and the result goes to the given report function, for which live is the
 * application's choice. Empty counts travel as "could not be read", which is different from counts
 * that are all zero: the first is reported, the second is dropped.
 */
#include "SorvelProto/Transcription/ModelPreparationHistory.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Transcription/ModelPreparationReport.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

namespace sorvel::proto {
namespace {

// The text after the first key up to the next white space or the end of the line.
QString valueAfter(const QString& line, QLatin1String key) {
    // For "elapsed=42 stage=preparation" and the key "elapsed=" the scan stops at the space and
    // gives "42". A missing key and a key with no value both give an empty string.
    const qsizetype at = line.indexOf(key);
    if (at < 0) return {};
    qsizetype end = at + key.size();
    while (end < line.size() && !line.at(end).isSpace())
        ++end;
    return line.mid(at + key.size(), end - at - key.size());
}

// Parameters are taken by value because the coroutine outlives the call that detached it.
QCoro::Task<> readAndReport(QString version, QString journal, qint64 size, ModelPreparationHistory::Report report) {
    using namespace ModelPreparationHistory;
    auto reading = async::offThread([journal, size]() -> std::optional<Counts> {
        // reportOnce passes -1 for a path that is not a regular file, which ends up reported as
        // unreadable.
        if (size < 1) return std::nullopt;
        const auto tail = readTail(journal, size);
        if (!tail) return std::nullopt;
        return count(*tail);
    });
    const std::optional<Counts> counts = co_await std::move(reading);
    // The longest stall needs no place in the sum: it is raised only together with a stall count.
    if (counts && counts->ready + counts->stallsLoad + counts->stallsDownload + counts->modelFailures +
                          counts->otherBreaks ==
                      0)
        co_return;
    report(counts, version);
}

} // namespace

QMap<QString, QString> ModelPreparationHistory::Counts::metadata(const QString& version) const {
    // ModelPreparationReport::summary looks these keys up by the same strings; one renamed here
    // alone would show there as "?".
    return {{QStringLiteral("ready"), QString::number(ready)},
            {QStringLiteral("stalls_load"), QString::number(stallsLoad)},
            {QStringLiteral("stalls_download"), QString::number(stallsDownload)},
            {QStringLiteral("model_failures"), QString::number(modelFailures)},
            {QStringLiteral("breaks"), QString::number(otherBreaks)},
            {QStringLiteral("max_s"), QString::number(longestStall)},
            {QStringLiteral("version"), version}};
}

ModelPreparationHistory::Marks ModelPreparationHistory::Marks::live() {
    return {[](const QString& key) { return UserDefaults::standard()->value(key).toBool(); },
            [](const QString& key) { UserDefaults::standard()->setValue(key, true); }};
}

std::optional<QString> ModelPreparationHistory::readTail(const QString& path, qint64 size, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A size of 5000000 with the default limit of 4194304 starts at 805696. The read ends at the
    // size measured earlier, so lines appended since then are left out.
    const qint64 start = std::max<qint64>(0, size - limit);
    if (!file.seek(start)) return std::nullopt;
    const QByteArray bytes = file.read(size - start);
    if (bytes.isEmpty()) return std::nullopt;
    QString text = QString::fromUtf8(bytes);
    if (start > 0) {
        // The cut may also split a UTF-8 character, which goes away with the partial line. When
        // the cut happens to fall on a line start, that whole line is lost too. Text without a
        // newline is kept as it is.
        const qsizetype feed = text.indexOf(QLatin1Char('\n'));
        if (feed >= 0) text.remove(0, feed + 1);
    }
    return text;
}

// Walks the lines in order, remembering a stall until a later line settles it. A stall with
// stage=preparation and elapsed=95 followed by a preflight outcome=interrupted gives stallsLoad 1
// and longestStall 95. The same interruption with no stall pending counts as an other break.
ModelPreparationHistory::Counts ModelPreparationHistory::count(const QString& text) {
    enum class Stall { none, load, download };
    Counts counts;
    Stall pending = Stall::none;
    std::optional<qint64> elapsed;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QStringLiteral(" · worker.request.stall "))) {
            const bool load = line.contains(QLatin1String(" stage=preparation"));
            // Stalls of other stages leave an earlier pending stall untouched.
            if (!load && !line.contains(QLatin1String(" stage=provisioning"))) continue;
            pending = load ? Stall::load : Stall::download;
            bool ok = false;
            const qint64 seconds = valueAfter(line, QLatin1String("elapsed=")).toLongLong(&ok);
            // An unreadable number clears the previous one, so this stall is still counted but
            // cannot borrow another's length.
            elapsed = ok ? std::optional<qint64>(seconds) : std::nullopt;
        } else if (line.contains(QStringLiteral(" · batch.verify outcome=")) ||
                   line.contains(QStringLiteral("запуск приложения"))) {
            // A verify outcome or an application start separates the stall from whatever follows,
            // so a later interruption is not blamed on it. The elapsed value may stay, as it is
            // read only while a stall is pending and each new stall overwrites it.
            pending = Stall::none;
        } else if (line.contains(QStringLiteral(" · batch.preflight outcome="))) {
            const QString outcome = valueAfter(line, QLatin1String("outcome="));
            if (outcome.isEmpty()) continue;
            if (outcome == QLatin1String("interrupted") && pending != Stall::none) {
                ++(pending == Stall::load ? counts.stallsLoad : counts.stallsDownload);
                if (elapsed) counts.longestStall = std::max(counts.longestStall, *elapsed);
            } else if (outcome == QLatin1String("ready")) {
                ++counts.ready;
            } else if (outcome == QLatin1String("worker_modelUnavailable") ||
                       outcome == QLatin1String("worker_runtimeUnavailable")) {
                ++counts.modelFailures;
            } else if (outcome == QLatin1String("cancelled") || outcome == QLatin1String("worker_cancelled") ||
                       outcome == QLatin1String("not_ready") || outcome.startsWith(QLatin1String("busy_"))) {
            } else {
                // Unknown outcomes land here, as does an interruption without a stall. Cancelled,
                // not_ready and busy_ outcomes stop at the empty branch above and are counted
                // nowhere.
                ++counts.otherBreaks;
            }
            // Any outcome that has a value uses up the stall, counted or not.
            pending = Stall::none;
        }
    }
    return counts;
}

void ModelPreparationHistory::reportOnce(const QString& version, const QString& journal, const Marks& marks,
                                         Report report) {
    const QString key = QLatin1String(markPrefix) + version;
    if (marks.isMarked(key)) return;
    // Set before the file is looked at, so a missing, empty or unreadable journal also spends this
    // version's one attempt.
    marks.mark(key);
    const QFileInfo info(journal);
    if (!info.exists()) return;
    const qint64 size = info.isFile() ? info.size() : -1;
    if (size == 0) return;
    async::detach(readAndReport(version, journal, size, std::move(report)),
                  QStringLiteral("модель встреч: история подготовки"));
}

void ModelPreparationHistory::live(std::optional<Counts> counts, const QString& version) {
    const QString category = QStringLiteral("transcription.preparation_history");
    if (!counts) {
        Trace::write(Trace::Kind::failure, QStringLiteral("модель встреч: историю подготовки из журнала прочитать не удалось"));
        Backend::diagnostics().warning(category, QStringLiteral("Meeting model preparation history is unreadable."),
                                       {{QStringLiteral("error_kind"), QStringLiteral("journal_unreadable")},
                                        {QStringLiteral("version"), version}});
    } else {
        const auto metadata = counts->metadata(version);
        const QString message = QStringLiteral("Meeting model preparation history.");
        // Three ready preparations and nothing else go out as info; one stall or failure among
        // them makes the event a warning.
        if (counts->stallsLoad + counts->stallsDownload + counts->modelFailures + counts->otherBreaks == 0)
            Backend::diagnostics().info(category, message, metadata);
        else
            Backend::diagnostics().warning(category, message, metadata);
    }
    // Comes after the journal line and the event, whichever branch ran. The request may still be
    // unset.
    if (const auto& request = ModelPreparationReport::journalUploadRequest()) request();
}

} // namespace sorvel::proto
