#include "SorvelProto/Tasks/OnlineCalendarStore.h"

#include "Journal/Trace.h"
#include "SorvelAPI/KeychainTokenStore.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"

#include <atomic>

namespace sorvel::proto::OnlineCalendarStore {

QVariant stored(const QString& key) {
    return UserDefaults::standard()->value(key);
}

void store(const QString& key, const QVariant& value) {
    const auto defaults = UserDefaults::standard();
    if (value.isValid())
        defaults->setValue(key, value);
    else
        defaults->remove(key);
    UserDefaults::sync(*defaults);
}

QStringList texts(const QString& key) {
    const QVariant value = stored(key);
    QStringList list;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return list;
    for (const QVariant& item : value.toList())
        if (item.typeId() == QMetaType::QString) list.append(item.toString());
    return list;
}

void flip(const QString& key, const QString& text) {
    QStringList list = texts(key);
    if (!list.removeAll(text)) list.append(text);
    QVariantList values;
    for (const QString& value : list)
        values.append(value);
    store(key, values);
}

QVariantList rows(const QList<platform::RemoteCalendar>& calendars, const QStringList& muted) {
    QVariantList rows;
    for (const platform::RemoteCalendar& calendar : calendars)
        rows.append(QVariantMap{{QStringLiteral("id"), calendar.id},
                                {QStringLiteral("title"), calendar.title},
                                {QStringLiteral("on"), !muted.contains(calendar.id)}});
    return rows;
}

std::optional<QList<platform::RemoteCalendar>> storedList(const QString& key) {
    const QVariant value = stored(key);
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    std::optional<QList<platform::RemoteCalendar>> list =
        platform::RemoteCalendar::decode(value.toByteArray());
    // A list kept before lists were bounded is taken as a new one would be.
    if (list && list->size() > platform::RemoteCalendar::perAccount)
        list->resize(platform::RemoteCalendar::perAccount);
    return list;
}

QCoro::Task<std::optional<QString>> secret(std::shared_ptr<api::KeychainTokenStore> keychain) {
    if (!keychain) co_return std::nullopt;
    auto loading = async::offThread([keychain]() -> std::optional<QString> {
        try {
            return keychain->loadRefreshToken();
        } catch (...) {
            // No keyring is "not connected"; said once a run.
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                Trace::write(Trace::Kind::failure,
                             QStringLiteral("календари: хранилище паролей не ответило: ") +
                                 describe(std::current_exception()).left(120));
            return std::nullopt;
        }
    });
    co_return co_await std::move(loading);
}

void forget(const std::shared_ptr<api::KeychainTokenStore>& keychain) {
    if (!keychain) return;
    auto deleting = async::offThread([keychain] {
        try {
            keychain->deleteRefreshToken();
        } catch (...) {
        }
    });
    async::detach(std::move(deleting), QStringLiteral("календари: удаление пароля"));
}

} // namespace sorvel::proto::OnlineCalendarStore
