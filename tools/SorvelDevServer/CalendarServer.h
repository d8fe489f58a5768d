#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QByteArray>
#include <QDate>
#include <map>
#include <optional>

namespace sorvel::devserver {

using doubles::HttpRequest;
using doubles::HttpResponse;

// A CalDAV account as the Yandex source speaks to it, below "/calendars/" on the development
// server: one login and application password, two calendars, a daily meeting and whatever task
// events the application puts. The password page the settings open is "/yandex/app-passwords".
class CalendarServer {
public:
    static constexpr const char* login = "dev@yandex.ru";
    static constexpr const char* password = "dev-app-password";
    static constexpr const char* passwordPage = "/yandex/app-passwords";

    // An answer for the calendar paths; nothing for any other request.
    std::optional<HttpResponse> answer(const HttpRequest& request);

private:
    [[nodiscard]] bool authorised(const HttpRequest& request) const;
    HttpResponse discovery() const;
    HttpResponse report(const QByteArray& calendar) const;

    // Event files by path, as put.
    std::map<QByteArray, QByteArray> m_events;
};

} // namespace sorvel::devserver
