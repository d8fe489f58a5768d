#pragma once

#include "MeetingSyncCursorStore.h"
#include "SorvelAPI/AuthRecords.h"
#include "SorvelAPI/SyncBackendAPI.h"

#include <QCoro/QCoroTask>

namespace sorvel::meetings {

// Everything the meetings list needs of the server's change feed: the signed-in account, pages
// after a cursor, the live changes, and the cursor kept per account. Every function may be
// called from any task.
struct MeetingSyncClient {
    using LoadCurrentUser = std::function<QCoro::Task<api::AuthMeResponseDTO>()>;
    using LoadBackfill = std::function<QCoro::Task<api::SyncPage>(std::optional<QString> cursor)>;
    using Subscribe = std::function<api::SyncChangeStream(std::optional<QString> cursor)>;

    bool isEnabled = false;
    LoadCurrentUser loadCurrentUser;
    LoadBackfill loadBackfill;
    Subscribe subscribe;
    MeetingSyncCursorStore::Load loadCursor;
    MeetingSyncCursorStore::Store storeCursor;
    // Names the server the cursors belong to.
    QString backendNamespace;

    static inline const QString disabledText = QStringLiteral("Синхронизация выключена в этой сборке.");
    static constexpr int backfillPageSize = 200;

    // Sync turned off: every server call fails with APIError::transport(disabledText), the stream
    // ends at once with it, no cursor is read or written; the namespace is "disabled".
    static const MeetingSyncClient& disabled();
    // Over the change feed, 200 changes a page, and the cursor store; errors pass through unchanged.
    static MeetingSyncClient live(std::shared_ptr<const api::SyncBackendAPI> syncBackend,
                                  LoadCurrentUser authMe, QString backendNamespace,
                                  MeetingSyncCursorStore cursorStore);
};

} // namespace sorvel::meetings
