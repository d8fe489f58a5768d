#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One decision or task of a meeting with the moment it comes from, its owner and the deadline the
// meeting named, if any.
struct SummaryPoint {
    qint64 id = 0;
    QString text;
    // "06:22"
    QString time;
    std::optional<QDateTime> detectedDate;
    // The words the deadline was taken from: "к пятнице".
    std::optional<QString> detectedPhrase;
    Voice owner;

    friend bool operator==(const SummaryPoint&, const SummaryPoint&) = default;
};

// A task of the sample summary: its text and its owner's first name.
struct SampleTask {
    QString text;
    QString assignee;
};

// The fixed sample summary of the introduction record.
namespace SummaryData {

extern const QString mainText;
// The sample decision points; their dates move with the current day.
QList<SummaryPoint> decisions(const QDateTime& now = QDateTime::currentDateTime());
const QList<SampleTask>& tasks();
// The source the sample's points are placed into the task calendar under.
extern const QString pointSource;

} // namespace SummaryData

} // namespace sorvel::proto
