#pragma once

#include "Agent/Agent.h"
#include "Library/LibraryHooks.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The assistant's short brief about one person: the meetings with them, the open summary tasks
// between the two, and what the last meeting decided or left open. Built afresh from the library,
// the meeting tasks and the task calendar; main thread only.
struct PersonDossier {
    struct Task {
        QString text;
        std::optional<QDateTime> day;
        bool late = false;
        qint64 item = 0;
        // The record's day "d MMMM", or "#<item>" when the record is gone.
        QString when;
        // "«<short title>» от <day>", or "#<item>".
        QString meeting;
    };

    qint64 meetings = 0;
    std::optional<QDateTime> lastDate;
    std::optional<int> lastItem;
    QList<Task> theirs;
    QList<Task> mine;
    QStringList decided;
    QStringList unresolved;

    static PersonDossier build(const Person& person);
    // One to five lines for the person card.
    [[nodiscard]] QList<Agent::Line> lines(const QDateTime& today) const;
    // The people met most recently, newest first, not the user.
    static QList<Person> recentPeople(int limit);
};

} // namespace sorvel::proto
