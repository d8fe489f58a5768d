#pragma once

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::meetings {

// One sync cursor per account, in the user defaults under "sorvel.meetings.sync.cursor." and the
// namespace and user id joined by "|", every character but ASCII letters, digits, ".", "_" and "-"
// made "_". Where that loses what told two accounts apart (a replaced character, a "_" in the
// namespace), "." and 16 hex digits of the exact pair's SHA-256 follow, so no two accounts share
// a cursor.
struct MeetingSyncCursorStore {
    using Load =
        std::function<std::optional<QString>(const QString& backendNamespace, const QString& userID)>;
    using Store =
        std::function<void(const QString& backendNamespace, const QString& userID, const QString& cursor)>;
    // Opens the defaults for one use: a settings object is never shared between threads.
    using OpenDefaults = std::function<std::unique_ptr<QSettings>()>;

    Load load;
    // An empty cursor is not stored, so an earlier one stays.
    Store store;

    static inline const QString keyPrefix = QStringLiteral("sorvel.meetings.sync.cursor.");

    // Both functions over the defaults that open() gives; any thread.
    static MeetingSyncCursorStore live(OpenDefaults open);
    static QString key(const QString& backendNamespace, const QString& userID);
    // Removes every account's cursor (at sign-out: the next account starts from the beginning).
    static void forgetAll(QSettings& defaults);
};

} // namespace sorvel::meetings
