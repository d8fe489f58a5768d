#pragma once

#include "AuthRecords.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace sorvel::api {

// Whose change log a client follows, and on which server.
struct SyncSession {
    QString backendNamespace;
    QString userKey;

    friend bool operator==(const SyncSession&, const SyncSession&) = default;
};

inline size_t qHash(const SyncSession& session, size_t seed = 0) {
    return qHashMulti(seed, session.backendNamespace, session.userKey);
}

// The trimmed id, else the trimmed lower-cased e-mail, else nothing.
std::optional<QString> syncUserKey(const AuthMeResponseDTO& profile);

// Where each session's newest accepted cursor is kept; every function may be called from any
// thread and none fails.
struct SyncCursorStore {
    std::function<std::optional<QString>(const SyncSession&)> load;
    // An empty cursor is ignored.
    std::function<void(const SyncSession&, const QString&)> store;
    std::function<void(const SyncSession&)> clear;

    static inline const QString suiteName = QStringLiteral("company.dumo.sorvel.sync");

    // "sorvel.sync.cursor." + "<ns>|<userKey>" with every character outside [A-Za-z0-9._-] as
    // "_". When a part held a replaced character or "_", "~" and the first 8 hex digits of
    // SHA-256 of "<length of ns>:<ns>|<userKey>" follow, so "a b" and "a_b", two Cyrillic keys
    // of one length, or "a|b_c" and "a_b|c" never share a cursor.
    static QString key(const SyncSession& session);
    // The suite file of its own, each access under one lock (a QSettings is opened per access).
    static SyncCursorStore live();
    static SyncCursorStore inMemory();
};

} // namespace sorvel::api
