/*
 * Builds the sync client in two forms, each a bundle of functions behind one interface, so callers
 * need no separate path when sync is off. The disabled form is one shared instance whose server
 * calls fail; the live form forwards to the backend and the cursor store.
 */
#include "MeetingSyncClient.h"

#include "SorvelAPI/APIError.h"

namespace sorvel::meetings {
namespace {

template <typename T>
QCoro::Task<T> syncDisabled() {
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // the caller when it awaits, not when it calls. Without that unreachable line the throw would
    // leave the call itself.
    throw api::APIError::transport(MeetingSyncClient::disabledText);
    co_return T{};
}

} // namespace

const MeetingSyncClient& MeetingSyncClient::disabled() {
    static const MeetingSyncClient client{
        false,
        [] { return syncDisabled<api::AuthMeResponseDTO>(); },
        [](std::optional<QString>) { return syncDisabled<api::SyncPage>(); },
        [](std::optional<QString>) {
            return api::SyncChangeStream::failed(
                std::make_exception_ptr(api::APIError::transport(disabledText)));
        },
        [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; },
        [](const QString&, const QString&, const QString&) {},
        QStringLiteral("disabled")};
    return client;
}

MeetingSyncClient MeetingSyncClient::live(std::shared_ptr<const api::SyncBackendAPI> syncBackend,
                                          LoadCurrentUser authMe, QString backendNamespace,
                                          MeetingSyncCursorStore cursorStore) {
    // Both feed functions hold the shared pointer, so the backend lives as long as any copy of
    // this client.
    return {true,
            std::move(authMe),
            [syncBackend](std::optional<QString> cursor) {
                return syncBackend->backfill(std::move(cursor), backfillPageSize);
            },
            [syncBackend](std::optional<QString> cursor) { return syncBackend->subscribe(cursor); },
            std::move(cursorStore.load),
            std::move(cursorStore.store),
            std::move(backendNamespace)};
}

} // namespace sorvel::meetings
