#pragma once

#include <QNetworkAccessManager>

namespace sorvel::api {

// The calling thread's own network manager, made on first use and deleted when the thread ends.
// Loopback hosts are always reached without a proxy; other hosts follow the system settings.
QNetworkAccessManager& threadNetworkManager();

} // namespace sorvel::api
