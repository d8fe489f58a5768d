/*
 * Plays Google's sign-in and calendar for the application, with fixed tokens and one made-up
 * event. authorise() hands out a code and remembers its challenge, token() exchanges that code for
 * the tokens, and the calendar paths in answer() accept only the access token it gives. The
 * challenges waiting in m_challenges are what links the two sign-in steps.
 */
#include "GoogleServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

namespace sorvel::devserver {

namespace {

HttpResponse json(const QByteArray& body, int status = 200) {
    return HttpResponse::json(body, status);
}

// The S256 form of PKCE: a 32-byte digest becomes 43 characters of URL-safe base64. With the
// padding sign kept, it would not equal the challenge a client sends.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

std::optional<HttpResponse> GoogleServer::answer(const HttpRequest& request) {
    const QByteArray path = request.path();
    if (!path.startsWith(QByteArray(prefix) + '/')) return std::nullopt;
    // The slash stays in the remainder, so the paths below are compared with a leading "/".
    const QByteArray below = path.mid(int(qstrlen(prefix)));
    if (below == "/o/oauth2/v2/auth" && request.method == "GET") return authorise(request);
    if (below == "/token" && request.method == "POST") return token(request);
    // The sign-in paths are handled above this check because a client has no token yet. A missing
    // header becomes an empty value and fails like a wrong one.
    if (request.header("Authorization").value_or(QByteArray()) != "Bearer dev-access")
        return json(R"({"error":{"code":401,"message":"Invalid Credentials"}})", 401);
    if (below == "/calendar/v3/calendars/primary") return json(QByteArray(R"({"id":")") + account + "\"}");
    if (below == "/calendar/v3/users/me/calendarList")
        return json(QByteArray(R"({"items":[{"id":")") + account + R"(","summary":")" + account +
                    R"(","primary":true}]})");
    if (below.startsWith("/calendar/v3/calendars/") && below.endsWith("/events")) {
        const QUrlQuery query(QString::fromUtf8(request.query()));
        const QDateTime from = QDateTime::fromString(
            query.queryItemValue(QStringLiteral("timeMin"), QUrl::FullyDecoded), Qt::ISODate);
        if (!from.isValid()) return json(R"({"error":{"code":400,"message":"Bad timeMin"}})", 400);
        // Twelve hours are added before taking the date, so a local midnight lands on its own day.
        // Midnight of 5 May at UTC+3 is 4 May 21:00 UTC; the sum is 5 May 09:00, and the event
        // falls on 5 May at 13:00 UTC.
        const QDateTime at(from.toUTC().addSecs(12 * 3600).date(), QTime(13, 0), QTimeZone::utc());
        // The id is built from the date, so asking again for the same day yields the same event.
        return json(QByteArray(R"({"items":[{"id":"dev-google-)") +
                    at.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                    R"(","summary":"Встреча из Google","start":{"dateTime":")" +
                    at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toLatin1() +
                    R"("},"hangoutLink":"https://meet.google.com/dev-dev-dev","attendees":[{},{},{}]}]})");
    }
    return json(R"({"error":{"code":404,"message":"Not Found"}})", 404);
}

HttpResponse GoogleServer::authorise(const HttpRequest& request) {
    const QUrlQuery query(QString::fromUtf8(request.query()));
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // Only S256 is accepted, as token() can check no other method.
    if (query.queryItemValue(QStringLiteral("client_id")) != QLatin1String(client) ||
        redirect.host() != "127.0.0.1" ||
        query.queryItemValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return HttpResponse::text("Bad authorisation request", 400);
    const QString code = QStringLiteral("dev-code-%1").arg(++m_codes);
    m_challenges[code] = query.queryItemValue(QStringLiteral("code_challenge"));
    QUrl back = redirect;
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), code);
    answer.addQueryItem(QStringLiteral("state"),
                        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    // Replaces any query the redirect address already had.
    back.setQuery(answer);
    HttpResponse moved = HttpResponse::text("", 302);
    moved.headers.append(qMakePair(QByteArray("Location"), back.toEncoded()));
    return moved;
}

HttpResponse GoogleServer::token(const HttpRequest& request) {
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto field = [&form](const char* name) {
        return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    // A refresh needs no code, so it is settled before the challenges are searched.
    if (field("grant_type") == QLatin1String("refresh_token"))
        return field("refresh_token") == QLatin1String("dev-refresh")
                   ? json(R"({"access_token":"dev-access","expires_in":3600})")
                   : json(
                         R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
                         400);
    const auto known = m_challenges.find(field("code"));
    // An unknown code and a wrong verifier get the same answer; a wrong verifier leaves the code
    // waiting.
    if (known == m_challenges.end() || challengeOf(field("code_verifier")) != known->second)
        return json(R"({"error":"invalid_grant","error_description":"Malformed auth code."})", 400);
    // A code works once: a second exchange no longer finds it and gets invalid_grant.
    m_challenges.erase(known);
    return json(R"({"access_token":"dev-access","expires_in":3600,"refresh_token":"dev-refresh"})");
}

} // namespace sorvel::devserver
