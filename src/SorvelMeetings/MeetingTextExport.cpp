/*
 * Decides what a text export contains and what its file is called, without touching the disk.
 * payload ties the rules together: textForExport picks the text, and filename builds the name from
 * the meeting's title. The kind's raw value appears in both the file name and the payload id, so
 * changing it changes both.
 */
#include "MeetingTextExport.h"

#include "MeetingDetailPresentation.h"
#include "SorvelVault/VaultFileName.h"

namespace sorvel::meetings {

QString MeetingTextExportKinds::rawValue(MeetingTextExportKind kind) {
    return kind == MeetingTextExportKind::transcript ? QStringLiteral("transcript") : QStringLiteral("summary");
}

// Matches exactly, letter case included; any other text gives nothing.
std::optional<MeetingTextExportKind> MeetingTextExportKinds::fromRawValue(const QString& text) {
    for (MeetingTextExportKind kind : allCases)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

QString MeetingTextExportPayload::id() const {
    return meetingID.rawValue + QLatin1Char('-') + MeetingTextExportKinds::rawValue(kind) + QLatin1Char('-') + filename;
}

QString MeetingTextExportError::errorDescription() const {
    if (m_kind == Kind::writeFailed) return QStringLiteral("Не удалось сохранить файл. ") + m_message;
    return QStringLiteral("Не удалось выбрать место сохранения. Попробуйте ещё раз.");
}

QString MeetingTextExport::textForExport(MeetingTextExportKind kind, const MeetingDetail& detail) {
    if (kind == MeetingTextExportKind::transcript) return detail.transcript;
    // Only a truly empty summaryText gives way to summary; one made of spaces is still exported.
    return detail.summaryText.isEmpty() ? detail.summary : detail.summaryText;
}

MeetingTextExportAvailability MeetingTextExport::availability(const MeetingDetail& detail) {
    // Must test the same fields as textForExport, so that a kind shown as available also yields a
    // payload.
    return {!detail.transcript.isEmpty(), !detail.summaryText.isEmpty() || !detail.summary.isEmpty()};
}

QString MeetingTextExport::filename(const QString& title, MeetingTextExportKind kind) {
    const QString tail = QLatin1Char('-') + MeetingTextExportKinds::rawValue(kind) + QStringLiteral(".txt");
    // Cut to what the file system takes of one name, as a note's name is.
    const QString stem =
        vault::VaultFileName::fitted(MeetingDetailPresentation::sanitizeFileName(title), tail);
    // A title with nothing left after sanitizing gives "meeting-transcript.txt" or
    // "meeting-summary.txt".
    return (stem.isEmpty() ? QStringLiteral("meeting") : stem) + tail;
}

std::optional<MeetingTextExportPayload> MeetingTextExport::payload(const MeetingID& meetingID, MeetingTextExportKind kind,
                                                                   const MeetingDetail& detail) {
    QString text = textForExport(kind, detail);
    if (text.isEmpty()) return std::nullopt;
    return MeetingTextExportPayload{meetingID, kind, filename(detail.title, kind), std::move(text)};
}

} // namespace sorvel::meetings
