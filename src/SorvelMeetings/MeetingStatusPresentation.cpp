/*
 * Turns a server status word into the badge text, tone and progress flag. make looks the word up
 * in a table built once, and isProcessingStatus goes through make, so the label and the flag come
 * from the same row. A word without a row still gets a badge but counts as not processing, so a
 * new in-progress status needs a row here.
 */
#include "MeetingStatusPresentation.h"

#include <QHash>

namespace sorvel::meetings {

namespace {

struct Row {
    // Points at a string literal, which lives as long as the program, so rows can be copied
    // freely.
    const char16_t* title;
    MeetingStatusPresentation::Tone tone;
    bool isProcessing;
};

const QHash<QString, Row>& table() {
    using Tone = MeetingStatusPresentation::Tone;
    static const QHash<QString, Row> rows = [] {
        QHash<QString, Row> map;
        const Row processing{u"обрабатывается", Tone::warning, true};
        for (const char* key : {"processing", "queued", "transcribing", "extracting", "graphifying", "draft",
                                "summary_processing", "finalizing", "summarizing"})
            map.insert(QString::fromLatin1(key), processing);
        for (const char* key : {"needs_review", "extracted"})
            map.insert(QString::fromLatin1(key), {u"ждет вашей проверки", Tone::warning, false});
        map.insert(QStringLiteral("summary_ready"), {u"итоги готовы", Tone::neutral, false});
        for (const char* key : {"done", "completed", "ready", "in_memory"})
            map.insert(QString::fromLatin1(key), {u"в памяти", Tone::success, false});
        map.insert(QStringLiteral("cancelled"), {u"архив", Tone::neutral, false});
        for (const char* key : {"error", "failed"}) map.insert(QString::fromLatin1(key), {u"ошибка", Tone::danger, false});
        return map;
    }();
    return rows;
}

} // namespace

std::optional<MeetingStatusPresentation> MeetingStatusPresentation::make(const std::optional<QString>& status) {
    if (!status) return std::nullopt;
    const QString trimmed = status->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Lowercasing serves the lookup alone: " FAILED " finds "failed" and shows "ошибка", while "
    // On Hold " has no row and shows as "On Hold" in the neutral tone.
    const auto it = table().constFind(trimmed.toLower());
    if (it == table().constEnd()) return MeetingStatusPresentation{trimmed, Tone::neutral, false};
    return MeetingStatusPresentation{QString::fromUtf16(it->title), it->tone, it->isProcessing};
}

bool MeetingStatusPresentation::isProcessingStatus(const std::optional<QString>& status) {
    const auto presentation = make(status);
    return presentation && presentation->isProcessing;
}

} // namespace sorvel::meetings
