/*
 * Decides whether a meeting is worth a note, names it and renders it as Markdown. The content
 * check and the summary section take the summary from the same helper, and the name doubles as the
 * document's title. Tasks and action items are merged into one checklist without repeated lines.
 */
#include "MeetingVaultNote.h"

#include "SorvelVault/VaultMarkdownDocument.h"

#include <QSet>

namespace sorvel::meetings::MeetingVaultNote {

namespace {

const QString importTitle = QStringLiteral("Импорт");

// The fuller choice falls back only when summaryText has no characters at all; whitespace still
// counts as text here.
QString chosenSummary(const MeetingDetail& detail) {
    return detail.summaryText.isEmpty() ? detail.summary : detail.summaryText;
}

// Text "Send report ", assignee "QA" and due "Friday" give "Send report (QA) — до Friday". Blank
// text gives an empty line, which the caller skips, even if an assignee or date is set.
QString describe(const QString& text, const std::optional<QString>& assignee, const std::optional<QString>& due) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    QStringList parts{trimmed};
    if (assignee && !assignee->trimmed().isEmpty()) parts.append(QLatin1Char('(') + assignee->trimmed() + QLatin1Char(')'));
    if (due && !due->trimmed().isEmpty()) parts.append(QStringLiteral("— до ") + due->trimmed());
    return parts.join(QLatin1Char(' '));
}

// Letter case is ignored, so "Done" ticks the box; any status outside these four leaves it open.
bool isDoneStatus(const QString& status) {
    const QString lowered = status.toLower();
    return lowered == u"done" || lowered == u"completed" || lowered == u"closed" || lowered == u"accepted";
}

QList<vault::VaultMarkdownDocument::ChecklistItem> taskItems(const MeetingDetail& detail) {
    QList<vault::VaultMarkdownDocument::ChecklistItem> items;
    // Holds finished lines, not bare texts: the same text with another assignee or date stays a
    // separate item.
    QSet<QString> taken;
    for (const MeetingTaskItem& task : detail.tasks) {
        const QString line = describe(task.text, task.assignee, task.due);
        if (line.isEmpty() || taken.contains(line)) continue;
        taken.insert(line);
        items.append({line, isDoneStatus(task.status)});
    }
    // Action items come second, so a task with the same line wins and keeps its tick; the ones
    // added here start unticked.
    for (const MeetingImportSummaryActionItem& item : detail.actionItems) {
        const QString line = describe(item.text, item.assignee, item.due);
        if (line.isEmpty() || taken.contains(line)) continue;
        taken.insert(line);
        items.append({line, false});
    }
    return items;
}

} // namespace

// Key points, decisions and tasks don't count: a meeting that has only those gets no note.
bool hasContent(const MeetingDetail& detail) {
    if (!detail.transcript.trimmed().isEmpty()) return true;
    return !chosenSummary(detail).trimmed().isEmpty();
}

QString baseName(const MeetingDetail& detail) {
    // The match is exact, so a longer title that merely contains this word is kept.
    if (detail.title.isEmpty() || detail.title == importTitle) return MeetingDetail::untitled;
    return detail.title;
}

// The order of these calls sets the order in which the sections are handed to the document.
QString markdown(const MeetingDetail& detail) {
    vault::VaultMarkdownDocument document;
    document.addTitle(baseName(detail));
    document.addSection(QStringLiteral("Саммари"), std::optional(chosenSummary(detail)));
    document.addSection(QStringLiteral("Ключевые мысли"), detail.keyPoints);
    document.addSection(QStringLiteral("Решения"), detail.decisions);
    document.addSection(QStringLiteral("Задачи"), taskItems(detail));
    document.addSection(QStringLiteral("Транскрипт"), std::optional(detail.transcript));
    return document.render();
}

} // namespace sorvel::meetings::MeetingVaultNote
