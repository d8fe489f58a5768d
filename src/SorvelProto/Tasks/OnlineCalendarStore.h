#pragma once

#include "Platform/Calendars/RemoteCalendar.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

namespace sorvel::api {
class KeychainTokenStore;
}

namespace sorvel::proto {

// What the online calendar sources keep alike: values in the standard defaults, the muted lists,
// the stored calendar lists and their secret in the keyring, read and written off the main thread.
namespace OnlineCalendarStore {

QVariant stored(const QString& key);
// An invalid value removes the key.
void store(const QString& key, const QVariant& value);
// The texts of a stored list; anything else reads as none.
QStringList texts(const QString& key);
// Adds the text to the stored list, or takes it out when it is there.
void flip(const QString& key, const QString& text);
// The calendars as the page's chips: {id, title, on}.
QVariantList rows(const QList<platform::RemoteCalendar>& calendars, const QStringList& muted);
// The stored list when it decodes whole, its first RemoteCalendar::perAccount calendars.
std::optional<QList<platform::RemoteCalendar>> storedList(const QString& key);

// The secret, or none when there is none or the keyring does not answer (said once a run).
QCoro::Task<std::optional<QString>> secret(std::shared_ptr<api::KeychainTokenStore> keychain);
// Deletes it in the background; a keyring failure is ignored.
void forget(const std::shared_ptr<api::KeychainTokenStore>& keychain);

} // namespace OnlineCalendarStore
} // namespace sorvel::proto
