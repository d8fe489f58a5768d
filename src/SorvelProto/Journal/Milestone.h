#pragma once

#include <QMap>
#include <QString>

namespace sorvel::proto::Milestone {

using Meta = QMap<QString, QString>;

// Appends {"ts", "name", "meta"?} to "milestones.jsonl" in the logs folder. Any thread; never fails.
void hit(const QString& name, const Meta& meta = {});
// Records the milestone only the first time ever for this user and flavour.
void once(const QString& name, const Meta& meta = {});
QString filePath();

} // namespace sorvel::proto::Milestone
