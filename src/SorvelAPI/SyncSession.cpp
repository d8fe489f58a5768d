/*
 * Derives the key that identifies a user and keeps the last cursor of each sync session, in a
 * UserDefaults suite or in memory. Both stores are sets of functions that take a mutex for each
 * access and ignore an empty cursor, so the last real one stays.
 */
#include "SyncSession.h"

#include "SorvelStorage/UserDefaults.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <mutex>

namespace sorvel::api {

// A blank id counts as absent and lets the email stand in. The email is lowered so that a
// different spelling of its letters gives the same key; the id keeps its case.
std::optional<QString> syncUserKey(const AuthMeResponseDTO& profile) {
    if (profile.id) {
        const QString id = profile.id->trimmed();
        if (!id.isEmpty()) return id;
    }
    if (profile.email) {
        const QString email = profile.email->trimmed();
        if (!email.isEmpty()) return email.toLower();
    }
    return std::nullopt;
}

QString SyncCursorStore::key(const SyncSession& session) {
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]"));
    // Beyond these, a part may hold "_" itself, which the bar also becomes: "a|b_c" and "a_b|c".
    static const QRegularExpression ambiguous(QStringLiteral("[^A-Za-z0-9.-]"));
    // The namespace "prod" and the user "42" give "sorvel.sync.cursor.prod_42", with no suffix.
    const QString raw = session.backendNamespace + QLatin1Char('|') + session.userKey;
    QString cleaned = raw;
    cleaned.replace(outside, QStringLiteral("_"));
    QString key = QStringLiteral("sorvel.sync.cursor.") + cleaned;
    if (session.backendNamespace.contains(ambiguous) || session.userKey.contains(ambiguous)) {
        // The namespace's length first: "a|b"+"c" and "a"+"b|c" have one raw text.
        const QByteArray hashed = QByteArray::number(session.backendNamespace.size()) + ':' + raw.toUtf8();
        const QByteArray digest = QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex();
        // The cleaned text cannot hold "~", so a key with a suffix never equals one without. The
        // suffix is the first 8 hex digits, 32 bits of the digest.
        key += QLatin1Char('~') + QString::fromLatin1(digest.left(8));
    }
    return key;
}

SyncCursorStore SyncCursorStore::live() {
    // One lock for every store made here, since they all work on the same suite.
    static std::mutex lock;
    SyncCursorStore store;
    store.load = [](const SyncSession& session) -> std::optional<QString> {
        const std::lock_guard guard(lock);
        const QVariant value = UserDefaults::suite(suiteName)->value(key(session));
        // A stored value of another type counts as no cursor instead of being converted to text.
        if (value.typeId() != QMetaType::QString) return std::nullopt;
        return value.toString();
    };
    store.store = [](const SyncSession& session, const QString& cursor) {
        if (cursor.isEmpty()) return;
        const std::lock_guard guard(lock);
        auto settings = UserDefaults::suite(suiteName);
        settings->setValue(key(session), cursor);
        UserDefaults::sync(*settings);
    };
    store.clear = [](const SyncSession& session) {
        const std::lock_guard guard(lock);
        auto settings = UserDefaults::suite(suiteName);
        settings->remove(key(session));
        UserDefaults::sync(*settings);
    };
    return store;
}

SyncCursorStore SyncCursorStore::inMemory() {
    struct Box {
        std::mutex lock;
        QHash<SyncSession, QString> cursors;
    };
    // Held by the functions' captures: copies of this store share one set of cursors, which lives
    // as long as the last of them. Another call of inMemory() starts with an empty set.
    auto box = std::make_shared<Box>();
    SyncCursorStore store;
    store.load = [box](const SyncSession& session) -> std::optional<QString> {
        const std::lock_guard guard(box->lock);
        const auto found = box->cursors.constFind(session);
        if (found == box->cursors.cend()) return std::nullopt;
        return *found;
    };
    store.store = [box](const SyncSession& session, const QString& cursor) {
        if (cursor.isEmpty()) return;
        const std::lock_guard guard(box->lock);
        box->cursors.insert(session, cursor);
    };
    store.clear = [box](const SyncSession& session) {
        const std::lock_guard guard(box->lock);
        box->cursors.remove(session);
    };
    return store;
}

} // namespace sorvel::api
