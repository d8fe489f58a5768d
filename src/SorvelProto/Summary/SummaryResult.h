#pragma once

#include "SorvelMeetings/MeetingImportSummaryActionItem.h"

#include <QDateTime>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::proto {

// The summariser's answer, read leniently: every text trimmed, empty entries dropped.
struct SummaryResult {
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    std::vector<meetings::MeetingImportSummaryActionItem> actions;
    // The model the server used; empty when it does not say.
    QString model;
    std::optional<qint64> tokens;
    // The title the server proposes; empty when none.
    QString title;
    // Local midnight of each action's "due_date", by the action's text.
    std::map<QString, QDateTime> dueDates;

    friend bool operator==(const SummaryResult&, const SummaryResult&) = default;
};

} // namespace sorvel::proto
