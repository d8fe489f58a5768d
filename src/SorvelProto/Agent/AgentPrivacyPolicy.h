#pragma once

#include "Services/AgentPrivacyScope.h"

#include <QSet>
#include <QString>

namespace sorvel::proto::AgentPrivacyPolicy {

// Offered in every turn.
const QSet<QString>& baseTools();
// Added for a live scope.
const QSet<QString>& liveOnlyTools();
// Refused in every scope: the tools that read local records, people and tasks.
const QSet<QString>& blockedLocalReadTools();
// The three sets together: the sixteen tools of the catalog.
const QSet<QString>& knownTools();

// Whether the scope's kind admits the tool; whether a live scope still holds is the consent's
// question.
bool allows(const QString& tool, const AgentPrivacyScope& scope);

} // namespace sorvel::proto::AgentPrivacyPolicy
