/*
 * Turns meeting values into text: tab names that can be read back into tabs, and the Russian
 * warning shown when a deleted meeting's audio file could not be removed. Nothing here keeps
 * state.
 */
#include "MeetingListValues.h"

namespace sorvel::meetings {

QString MeetingDetailTabs::rawValue(MeetingDetailTab tab) {
    switch (tab) {
    case MeetingDetailTab::transcript: return QStringLiteral("transcript");
    case MeetingDetailTab::summary: return QStringLiteral("summary");
    case MeetingDetailTab::tasks: return QStringLiteral("tasks");
    }
    // Reached only by a value outside the enum, since the switch returns for each named tab.
    return {};
}

// Compares with rawValue's output, so both directions share one spelling. The match is
// case-sensitive: "tasks" gives a tab, "Tasks" gives nothing.
std::optional<MeetingDetailTab> MeetingDetailTabs::fromRawValue(const QString& text) {
    for (MeetingDetailTab tab : allCases)
        if (rawValue(tab) == text) return tab;
    return std::nullopt;
}

QString MeetingLocalRecordingDeleteWarning::message() const {
    using Result = recorder::RecordingFileDeleteResult;
    switch (result) {
    case Result::success:
    // Either way no file is left, so there is nothing to warn about.
    case Result::fileNotFound: return {};
    case Result::permissionDenied:
        return QStringLiteral("Встреча удалена из памяти, но система не дала удалить локальный аудиофайл. Удали его "
                              "вручную из локального хранилища записей.");
    case Result::invalidPath:
        return QStringLiteral("Встреча удалена из памяти, но локальная ссылка на аудио не прошла проверку "
                              "безопасности. Проверь локальное хранилище записей вручную.");
    case Result::unknownError:
        return QStringLiteral("Встреча удалена из памяти, но локальный аудиофайл не удалось удалить автоматически. "
                              "Удали его вручную из локального хранилища записей.");
    }
    return {};
}

} // namespace sorvel::meetings
