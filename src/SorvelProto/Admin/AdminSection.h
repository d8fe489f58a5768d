#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The console's sections, in the column's order.
enum class AdminSection { overview, plans, models, transcription, prompts, users, audit };

namespace AdminSections {

const QList<AdminSection>& allCases();
// The title is the section's raw value.
QString title(AdminSection section);
QString subtitle(AdminSection section);
// A symbol name of the lucide table.
QString icon(AdminSection section);
// Exactly one of the seven titles; nothing for any other text.
std::optional<AdminSection> fromRawValue(const QString& title);
// The case's own name ("overview"), as the views and the test driver name a section.
QString name(AdminSection section);
std::optional<AdminSection> fromName(const QString& name);

} // namespace AdminSections
} // namespace sorvel::proto
