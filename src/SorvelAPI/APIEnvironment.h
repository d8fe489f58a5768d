#pragma once

#include <QUrl>

namespace sorvel::api {

// The server's base address (its path is "/v4/api"), stored as given.
struct APIEnvironment {
    static constexpr const char* desktopHeaderName = "X-Sorvel-Desktop-App";
    static constexpr const char* desktopHeaderValue = "1";

    QUrl baseURL;

    friend bool operator==(const APIEnvironment&, const APIEnvironment&) = default;
};

} // namespace sorvel::api
