#pragma once

#include "SorvelProto/Processing/WorkInProgress.h"
#include "SorvelProto/Services/Navigation.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvel::proto::WorkingStrip {

// The one row the strip shows.
struct Row {
    QString title;
    QString step;
    std::optional<QDateTime> since;

    friend bool operator==(const Row&, const Row&) = default;
};

// The step text of an import job: "Качаю звук по ссылке - 37%", "Ждёт очереди" and the like;
// empty for a failed or finished job, which the strip never shows.
QString step(const WorkInProgress::JobState& state);
// The text of a recording's processing step; nothing once it is done.
std::optional<QString> step(ProcessStep step);
// The short title, then how long the work has been running: " · меньше минуты" under a minute,
// " · идёт 3 минуты" from one on; the title alone without a start.
QString detail(const QString& title, const std::optional<QDateTime>& since, const QDateTime& now);
// The first pending or running import job; else a retranscription; else the processing of a
// stopped recording while the add screen shows it; else nothing.
std::optional<Row> choose(const WorkInProgress& work, AddMode mode);
// The theme's background turned 1° in hue, 0.06 less saturated and 0.03 lighter, at half opacity.
QColor background(quint32 themeBackground);

} // namespace sorvel::proto::WorkingStrip
