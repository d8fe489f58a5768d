#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// Which kind of thing the global search found, in the order results come.
enum class FoundKind { record, note, task, chat, setting };

// One result of the global search.
struct Found {
    // A prefix for the source and the source's own key: "item-12", "note-/path", "set-Аккаунт".
    QString id;
    FoundKind kind = FoundKind::record;
    QString title;
    QString context;
    // What opening the result does.
    std::function<void()> open;
};

} // namespace sorvel::proto
