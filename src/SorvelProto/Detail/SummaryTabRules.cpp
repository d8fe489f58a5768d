#include "SummaryTabRules.h"

#include "SorvelProto/Summary/SummaryData.h"

namespace sorvel::proto::SummaryTabRules {

SummaryPhase phase(const Situation& s) {
    if (s.introduction && !s.hasTranscript) return s.simulated;
    if (s.engineBuildsThis) return SummaryPhase::building(s.engineStep, -1);
    if (s.hasDetail) return SummaryPhase::ready();
    if (!s.failure.isEmpty()) return SummaryPhase::failed(s.failure);
    return SummaryPhase::notBuilt();
}

Shown shown(const Situation& s) {
    if (s.limitBlocked) return {View::limit};
    if (s.localOnly && s.hasTranscript) return {View::account};
    const SummaryPhase current = phase(s);
    const bool simulated = s.introduction && !s.hasTranscript;
    switch (current.kind) {
    case SummaryPhase::Kind::building: return {View::building, current.text, current.progress, {}, simulated};
    case SummaryPhase::Kind::failed: return {View::failed, {}, -1, current.text};
    case SummaryPhase::Kind::notBuilt: return {View::notBuilt};
    case SummaryPhase::Kind::ready: break;
    }
    if (s.hasDetail) return {View::server};
    return {simulated ? View::sample : View::notBuilt};
}

QString viewName(View view) {
    switch (view) {
    case View::limit: return QStringLiteral("limit");
    case View::account: return QStringLiteral("account");
    case View::building: return QStringLiteral("building");
    case View::failed: return QStringLiteral("failed");
    case View::notBuilt: return QStringLiteral("notBuilt");
    case View::server: return QStringLiteral("server");
    case View::sample: break;
    }
    return QStringLiteral("sample");
}

QList<ShownTask> serverTasks(const meetings::MeetingDetail& detail) {
    QList<ShownTask> shown;
    if (!detail.tasks.empty()) {
        for (const auto& task : detail.tasks)
            shown.append({task.text, task.assignee, task.due});
        return shown;
    }
    for (const auto& action : detail.actionItems)
        shown.append({action.text, action.assignee, action.due});
    return shown;
}

QString mainText(const std::optional<meetings::MeetingDetail>& detail) {
    if (!detail) return SummaryData::mainText;
    return detail->summaryText.isEmpty() ? detail->summary : detail->summaryText;
}

std::optional<QString> spokenChoice(const std::optional<QString>& spoken, bool hasTranscript, bool introduction,
                                    const std::optional<QString>& correction) {
    if (spoken) return spoken;
    if (hasTranscript || !introduction) return std::nullopt;
    return correction ? *correction : SummaryData::mainText;
}

} // namespace sorvel::proto::SummaryTabRules
