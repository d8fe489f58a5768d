#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace sorvel::proto {

// One task of the task calendar. Only done and inProgress change; a move makes a copy on the new
// day. Equality takes the owner's colour in.
struct ProtoTask {
    int id = 0;
    QString title;
    // A moment of the day the task is due; readers compare it by calendar day.
    QDateTime day;
    QString time = QStringLiteral("—");
    QString source;
    Voice owner;
    bool done = false;
    bool inProgress = false;

    [[nodiscard]] bool own() const { return owner.id == Voice::meID; }
    // {id, title, day, time, source, ownerID, ownerName, ownerColor, done, inProgress} for views.
    [[nodiscard]] QVariantMap forViews() const;
    static std::optional<ProtoTask> fromViews(const QVariantMap& map);

    friend bool operator==(const ProtoTask&, const ProtoTask&) = default;
};

QVariantList forViews(const QList<ProtoTask>& tasks);

// What the new-entry form adds.
enum class EntryKind { meeting, task, note };

namespace EntryKinds {
inline constexpr EntryKind all[] = {EntryKind::meeting, EntryKind::task, EntryKind::note};
// "Встреча", "Задача", "Заметка".
QString rawValue(EntryKind kind);
std::optional<EntryKind> fromRawValue(const QString& text);
} // namespace EntryKinds

// The twelve demonstration tasks, shown beside the real ones while demo data is on; never stored.
namespace TaskData {
// Built once, dated from the day of first use.
const QList<ProtoTask>& tasks();
// The demo tasks on the date's calendar day, in list order.
QList<ProtoTask> tasks(const QDateTime& on);
// The twelve as they are built on a given day; tasks() is this of its first day.
QList<ProtoTask> madeOn(const QDateTime& day);
} // namespace TaskData

} // namespace sorvel::proto
