/*
 * Translates preparation results in two steps that share only their key strings. live flattens a
 * report into text metadata and sends it as a diagnostics event, and summary later rebuilds a
 * readable Russian line from such metadata and the event's category. Keys may be absent, so each
 * piece of the line either disappears or shows "?" when its value is missing. A key or word
 * changed on one side has to change on the other.
 */
#include "SorvelProto/Transcription/ModelPreparationReport.h"

#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Services/ProtoAppVersion.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

namespace sorvel::proto {
namespace {

QString reportFlag(bool value) {
    // warmthText and downloadText compare against exactly these two strings; "true" would make
    // both fall silent.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString warmthText(const QMap<QString, QString>& m) {
    // An absent or unexpected flag gives an empty text, which joinedParts then leaves out, so an
    // unknown state is not passed off as an ordinary start.
    const QString cold = m.value(QStringLiteral("cold"));
    if (cold == QLatin1String("1")) return QStringLiteral("первая подготовка на этом компьютере");
    if (cold == QLatin1String("0")) return QStringLiteral("обычный запуск");
    return {};
}

QString downloadText(const QMap<QString, QString>& m) {
    const QString download = m.value(QStringLiteral("download"));
    if (download == QLatin1String("1")) return QStringLiteral("со скачиванием");
    if (download == QLatin1String("0")) return QStringLiteral("без скачивания");
    return {};
}

QString limitText(const QMap<QString, QString>& m) {
    // A limit_s of 600 becomes "предел 600 с"; without the key the part is dropped.
    const auto it = m.find(QStringLiteral("limit_s"));
    return it == m.end() ? QString() : QStringLiteral("предел ") + *it + QStringLiteral(" с");
}

// The words tested here are those stageName produces. An unknown stage is shown raw and a missing
// one as "?", so the failure line still has its stage part.
QString stageText(const QMap<QString, QString>& m) {
    const auto it = m.find(QStringLiteral("stage"));
    if (it == m.end()) return QStringLiteral("?");
    if (*it == QLatin1String("launch")) return QStringLiteral("запуск помощника");
    if (*it == QLatin1String("download")) return QStringLiteral("скачивание");
    if (*it == QLatin1String("load")) return QStringLiteral("загрузка в память");
    return *it;
}

QString kindText(const QString& kind) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"stalled", "оборвана по пределу времени"},      {"interrupted", "помощник завершился"},
        {"protocol", "сбой обмена с помощником"},        {"cancelled", "отменена"},
        {"worker_unavailable", "помощника нет в сборке"}, {"model_unavailable", "модель не подготовилась"},
        {"runtime_unavailable", "распознавание недоступно"}};
    // A kind without a translation falls through and is shown as its raw word.
    for (const auto& [raw, text] : kinds)
        if (kind == QLatin1String(raw)) return QString::fromUtf8(text);
    return kind;
}

// Skips empty parts so that no doubled separator appears: "a", "" and "b" give "a · b".
QString joinedParts(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept.append(part);
    return kept.join(QStringLiteral(" · "));
}

} // namespace

// Picks the wording by category and touches nothing but its arguments. The version, when present,
// leads the line, except in the history counts, which work it into their first part.
std::optional<QString> ModelPreparationReport::summary(const QString& category, const QMap<QString, QString>& m) {
    const auto has = [&m](const char* key) { return m.contains(QLatin1String(key)); };
    const auto value = [&m](const char* key) { return m.value(QLatin1String(key)); };
    const QString prefix = has("version") ? value("version") + QStringLiteral(" · ") : QString();
    const QString seconds = has("seconds") ? value("seconds") : QStringLiteral("?");
    // With seconds 42, cold 0, download 0 and no other keys this reads "модель встреч готова за 42
    // с · обычный запуск · без скачивания".
    if (category == QLatin1String("transcription.preparation_ready")) {
        return prefix + joinedParts({QStringLiteral("модель встреч готова за ") + seconds + QStringLiteral(" с"),
                                     has("model") ? QStringLiteral("модель ") + value("model") : QString(),
                                     has("load_s") ? QStringLiteral("загрузка в память ") + value("load_s") +
                                                         QStringLiteral(" с")
                                                   : QString(),
                                     warmthText(m), downloadText(m), limitText(m)});
    }
    // The load time, when known, takes the place of the total: load_s 90 gives "загрузка шла 90
    // с", and without it seconds 120 gives "через 120 с". Whether a download took place is not
    // mentioned here, though the metadata may carry it.
    if (category == QLatin1String("transcription.preparation_failed")) {
        return prefix +
               joinedParts({QStringLiteral("подготовка модели встреч не удалась"), QStringLiteral("этап: ") + stageText(m),
                            has("model") ? QStringLiteral("модель ") + value("model") : QString(),
                            has("error_kind") ? kindText(value("error_kind")) : QString(),
                            has("load_s") ? QStringLiteral("загрузка шла ") + value("load_s") + QStringLiteral(" с")
                                          : QStringLiteral("через ") + seconds + QStringLiteral(" с"),
                            limitText(m), warmthText(m)});
    }
    if (category == QLatin1String("transcription.slow_preparation"))
        return prefix + QStringLiteral("подготовка модели встреч идёт дольше ") + seconds + QStringLiteral(" с");
    if (category == QLatin1String("transcription.preparation_history")) {
        // Tested before the counts, because the unreadable event carries only the error kind and
        // the version; its counts would all come out as "?".
        if (value("error_kind") == QLatin1String("journal_unreadable"))
            return prefix + QStringLiteral("историю подготовки модели из журнала прочитать не удалось");
        // A missing count shows as "?" and not as 0, which would claim that nothing had happened.
        const auto count = [&](const char* key) { return has(key) ? value(key) : QStringLiteral("?"); };
        // Joined directly, without joinedParts, since each part has fixed text and cannot be
        // empty.
        return QStringList{has("version") ? QStringLiteral("до ") + value("version") + QStringLiteral(" на этом компьютере")
                                          : QStringLiteral("до этой версии на этом компьютере"),
                           QStringLiteral("модель готова ") + count("ready") + QStringLiteral(" раз"),
                           QStringLiteral("оборвана по пределу времени при загрузке ") + count("stalls_load") +
                               QStringLiteral(" (до ") + count("max_s") + QStringLiteral(" с)"),
                           QStringLiteral("при скачивании ") + count("stalls_download"),
                           QStringLiteral("модель не подготовилась ") + count("model_failures"),
                           QStringLiteral("прочие обрывы ") + count("breaks")}
            .join(QStringLiteral(" · "));
    }
    return std::nullopt;
}

// These words go into the metadata and come back through stageText. A new stage needs a word here
// and a translation there, or the summary shows the raw word.
QString ModelPreparationReport::stageName(Stage stage) {
    switch (stage) {
    case Stage::launch:
        return QStringLiteral("launch");
    case Stage::download:
        return QStringLiteral("download");
    case Stage::load:
        return QStringLiteral("load");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::function<void()>& ModelPreparationReport::journalUploadRequest() {
    // One slot for the whole process, used by this file's live and by the preparation history's.
    // It is returned by reference so that the upload can assign its action into it.
    static std::function<void()> request;
    return request;
}

// The model name comes from the approved batch configuration, not from the report, so it names the
// model configured at the moment of sending.
void ModelPreparationReport::live(const ModelPreparationReport& report) {
    // The keys the journal upload lets through and summarises for these events.
    diagnostics::DiagnosticsMetadata metadata{
        {QStringLiteral("stage"), stageName(report.stage)},
        {QStringLiteral("seconds"), QString::number(report.seconds)},
        {QStringLiteral("cold"), reportFlag(report.cold)},
        {QStringLiteral("download"), reportFlag(report.downloaded)},
        {QStringLiteral("limit_s"), QString::number(report.limitSeconds)},
        {QStringLiteral("version"), ProtoAppVersion::current().version},
        {QStringLiteral("model"), whisper::WhisperRuntimeConfiguration::approvedBatch(false).model},
    };
    // Both optional keys are left out when they do not apply, since summary decides by a key's
    // presence: an empty load_s would print a load time with no number.
    if (!report.outcome.ready) metadata.insert(QStringLiteral("error_kind"), report.outcome.failureKind);
    if (report.loadSeconds) metadata.insert(QStringLiteral("load_s"), QString::number(*report.loadSeconds));
    // The category strings must match those tested in summary, which returns nothing for any
    // other.
    if (report.outcome.ready)
        Backend::diagnostics().info(QStringLiteral("transcription.preparation_ready"),
                                    QStringLiteral("Meeting model preparation finished."), metadata);
    else
        Backend::diagnostics().warning(QStringLiteral("transcription.preparation_failed"),
                                       QStringLiteral("Meeting model preparation failed."), metadata);
    // Asked for after the event has been handed to diagnostics. An unset request is skipped.
    if (const auto& request = journalUploadRequest()) request();
}

} // namespace sorvel::proto
