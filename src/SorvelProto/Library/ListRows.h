#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto {

// One row of the main window's work-queue sections: in work while it has a progress.
struct QueueItem {
    int id = 0;
    QString title;
    QString source;
    QString icon;
    std::optional<int> progress;

    friend bool operator==(const QueueItem&, const QueueItem&) = default;
};

// One row of the main window's chat list.
struct ChatItem {
    QString id;
    QString title;
    QString last;
    QString when;
    int sources = 0;

    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

} // namespace sorvel::proto
