#pragma once

#include "MeetingImportSummaryActionItem.h"

#include <QStringList>
#include <vector>

namespace sorvel::meetings {

// The server's summary of an imported meeting; empty when the server gave none.
struct MeetingImportSummary {
    QString summary;
    QStringList keyPoints;
    std::vector<MeetingImportSummaryActionItem> actionItems;
    QStringList decisions;

    [[nodiscard]] bool isEmpty() const {
        return summary.isEmpty() && keyPoints.isEmpty() && actionItems.empty() && decisions.isEmpty();
    }

    friend bool operator==(const MeetingImportSummary&, const MeetingImportSummary&) = default;
};

// Every key always written; "summary" required when read, the lists empty when missing or null.
void to_json(nlohmann::json& json, const MeetingImportSummary& summary);
void from_json(const nlohmann::json& json, MeetingImportSummary& summary);

} // namespace sorvel::meetings
