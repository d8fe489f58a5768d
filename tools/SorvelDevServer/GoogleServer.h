#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace sorvel::devserver {

using doubles::HttpRequest;
using doubles::HttpResponse;

// Google's sign-in and Calendar API as the Google source speaks to them, below "/google" on the
// development server: the authorisation page sends the browser straight back with a code, the
// token endpoint checks the PKCE verifier, and one calendar holds a meeting every day at 16:00 UTC+3.
class GoogleServer {
public:
    static constexpr const char* prefix = "/google";
    static constexpr const char* client = "sorvel-dev-client";
    static constexpr const char* account = "dev@gmail.com";

    std::optional<HttpResponse> answer(const HttpRequest& request);

private:
    HttpResponse authorise(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);

    // The challenge each code was given for.
    std::map<QString, QString> m_challenges;
    int m_codes = 0;
};

} // namespace sorvel::devserver
