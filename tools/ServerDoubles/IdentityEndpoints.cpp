/*
 * Keeps accounts, sessions and e-mail verifications in memory and answers the /auth requests from
 * them. answer() checks the method and, for some paths, the bearer token, then picks a handler,
 * which checks its input before it changes the account. Registering and an unverified sign-in lead
 * to startVerification(); a verified sign-in, a right code and a refresh end in issueSession().
 * Time and secrets come from m_rules, so whoever supplies the rules controls both. save() and
 * restore() carry accounts, verifications and the serial number through JSON.
 */
#include "IdentityEndpoints.h"

#include "JsonAnswer.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace sorvel::doubles {
namespace {

using nlohmann::json;
namespace A = JsonAnswer;

// Saved password digests depend on this number: after a change, accounts restored from an earlier
// state no longer match their passwords.
constexpr int passwordRounds = 20000;
constexpr qsizetype shortestPassword = 8;

// The key of an account in m_accounts: " A@B " and "a@b" are the same account. Each lookup by
// address has to go through this.
QString folded(const QString& email) {
    return email.trimmed().toCaseFolded();
}

// Accounts hold this digest instead of the token, so an offered token is hashed before it is
// compared.
QString digestOf(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// bytes must be a multiple of 4, because the buffer is filled in whole 32-bit words and a
// remainder would stay uninitialized. 16 bytes give 22 characters and 32 give 43, without padding.
QString randomText(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Whole seconds in UTC: fractions of a second are lost when a state is saved and restored.
QString isoDate(const QDateTime& when) {
    return when.toUTC().toString(Qt::ISODate);
}

// Gives an invalid date instead of throwing when the value is null or not a string.
QDateTime dateFrom(const json& value) {
    if (!value.is_string()) return {};
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODate);
}

// Wants exactly one "@" with something on both sides and no space: "a@b" passes, while "@b", "a@"
// and "a@b@c" do not.
bool plausibleAddress(const QString& email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1 &&
           !email.contains(QLatin1Char(' '));
}

// The missing or mistyped string member of a request, as the refusal names it.
std::optional<HttpResponse> requireTexts(const json& body, std::initializer_list<const char*> keys) {
    // The first key that fails is the one reported, so the order of the keys shows in the answer.
    // Once this returns nothing, the handlers may take the texts of these keys without another
    // check.
    for (const char* key : keys)
        if (!A::text(body, key)) {
            const std::string message = std::string(key) + " is required and must be a string";
            return A::of(json{{"detail", message}}, 400);
        }
    return std::nullopt;
}

} // namespace

IdentityEndpoints::Rules IdentityEndpoints::liveRules() {
    Rules rules;
    rules.secret = [](Secret kind, int serial) {
        switch (kind) {
        case Secret::verificationCode:
        case Secret::deletionCode:
            // Numbers from 0 to 999999, padded to six digits: 42 becomes "000042".
            return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                            QLatin1Char('0'));
        case Secret::accountId:
            // The serial number alone makes the id unique, so it must not start again while
            // accounts exist.
            return QStringLiteral("u-%1").arg(serial);
        default:
            return randomText(32);
        }
    };
    return rules;
}

IdentityEndpoints::IdentityEndpoints(Rules rules)
    : m_rules(std::move(rules)) {}

QString IdentityEndpoints::secret(Secret kind) {
    // One counter serves secrets of every kind. On a new object the first registration uses 1 for
    // the account id, 2 for the handle and 3 for the code, so with the live rules the accounts of
    // two registrations in a row are "u-1" and "u-4".
    return m_rules.secret(kind, ++m_serial);
}

void IdentityEndpoints::mail(const QString& email, const QString& purpose, const QString& code) {
    // Without a listener the message is dropped and the action goes on as usual.
    if (m_mailListener) m_mailListener(Mail{email, purpose, code});
}

// The pointer leads into m_accounts, so it must not be kept across an insertion or restore().
IdentityEndpoints::Account* IdentityEndpoints::find(const QString& email) {
    const auto it = m_accounts.find(folded(email));
    return it == m_accounts.end() ? nullptr : &*it;
}

const IdentityEndpoints::Account* IdentityEndpoints::find(const QString& email) const {
    const auto it = m_accounts.find(folded(email));
    return it == m_accounts.end() ? nullptr : &*it;
}

// Has to derive the key just as setPassword() does, with the same hash, rounds, salt encoding and
// length of 32 bytes; a change in one belongs in both.
bool IdentityEndpoints::passwordMatches(const Account& account, const QString& password) const {
    const QByteArray digest = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), account.passwordSalt.toLatin1(), passwordRounds, 32);
    return QString::fromLatin1(digest.toHex()) == account.passwordDigest;
}

void IdentityEndpoints::setPassword(Account& account, const QString& password) {
    // A new salt each time, so setting the same password again gives another digest.
    account.passwordSalt = randomText(16);
    account.passwordDigest = QString::fromLatin1(
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                           account.passwordSalt.toLatin1(), passwordRounds, 32)
            .toHex());
}

void IdentityEndpoints::putAccount(const QString& email, const QString& password, bool verified) {
    // Creates the account when the address is new, which the empty id shows. An existing one keeps
    // its id, profile and tokens and gets the new spelling, password and verified state.
    Account& account = m_accounts[folded(email)];
    if (account.id.isEmpty()) account.id = secret(Secret::accountId);
    account.email = email.trimmed();
    account.verified = verified;
    setPassword(account, password);
}

void IdentityEndpoints::setDeletionPending(const QString& email, bool pending, bool codeCancellable) {
    Account* account = find(email);
    // An unknown address is passed over silently.
    if (!account) return;
    account->codeCancellable = codeCancellable;
    if (!pending) {
        account->purgeAfter.reset();
        return;
    }
    // An account that is already pending keeps its purge date, and a code it already has is not
    // replaced or mailed again.
    if (!account->purgeAfter) account->purgeAfter = m_rules.now().addSecs(m_rules.deletionGrace.count());
    if (account->deletionCode.isEmpty()) sendDeletionCode(*account);
}

bool IdentityEndpoints::isVerified(const QString& email) const {
    const Account* account = find(email);
    return account && account->verified;
}

bool IdentityEndpoints::isDeletionPending(const QString& email) const {
    const Account* account = find(email);
    return account && account->purgeAfter;
}

// Refresh tokens are left alone, so a client can still get a new pair through /auth/refresh.
void IdentityEndpoints::expireAccessTokens() {
    for (Account& account : m_accounts)
        account.accessDigest.clear();
}

const IdentityEndpoints::Account* IdentityEndpoints::accountWithToken(const HttpRequest& request) const {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    // "Bearer " has seven characters, so something must follow them. The word is compared with
    // case.
    if (!header.startsWith("Bearer ") || header.size() <= 7) return nullptr;
    const QString digest = digestOf(QString::fromUtf8(header.mid(7)));
    const QDateTime now = m_rules.now();
    // An empty digest stands for no session. A token whose expiry equals the current time has
    // already run out.
    for (const Account& account : m_accounts)
        if (!account.accessDigest.isEmpty() && account.accessDigest == digest && account.accessExpires > now)
            return &account;
    return nullptr;
}

IdentityEndpoints::Account* IdentityEndpoints::accountWithToken(const HttpRequest& request) {
    // The cast only takes back the const added on this line; the object itself is not const in
    // this overload.
    return const_cast<Account*>(std::as_const(*this).accountWithToken(request));
}

std::optional<QString> IdentityEndpoints::bearerAccount(const HttpRequest& request) const {
    const Account* account = accountWithToken(request);
    if (!account) return std::nullopt;
    return account->email;
}

// Nothing is returned for a path that is not handled here, which is different from a refusal.
std::optional<HttpResponse> IdentityEndpoints::answer(const QByteArray& path, const HttpRequest& request) {
    static const QList<QByteArray> openPaths{
        "/auth/login",   "/auth/register", "/auth/verify-email",   "/auth/resend-verification",
        "/auth/refresh", "/auth/logout",   "/auth/deletion/cancel"};
    const bool open = openPaths.contains(path);
    const bool bearer = path == "/auth/me" || path == "/auth/me/change-password" || path == "/auth/deletion";
    if (!open && !bearer) return std::nullopt;

    const QByteArray method = request.method;
    const bool meMethods = path == "/auth/me" && (method == "GET" || method == "PATCH");
    // The method is checked before the token, so a wrong method gives 405 even without a sign-in.
    if (!meMethods && method != "POST") return A::detail(405, "Method not allowed");

    // These two read their token from a header and come before the body is parsed, so their body
    // does not matter.
    if (path == "/auth/refresh") return refresh(request);
    if (path == "/auth/logout") return logout(request);
    if (bearer) {
        Account* account = accountWithToken(request);
        if (!account) return A::detail(401, "Authentication required");
        // Answered before the body is looked at, since a GET need not have one.
        if (path == "/auth/me" && method == "GET") return me(*account);
        const std::optional<json> body = A::objectBody(request);
        if (!body) return A::detail(400, "The body must be a JSON object");
        if (path == "/auth/me") return updateProfile(*account, *body);
        if (path == "/auth/me/change-password") return changePassword(*account, *body);
        return requestDeletion(*account, *body);
    }
    const std::optional<json> body = A::objectBody(request);
    if (!body) return A::detail(400, "The body must be a JSON object");
    if (path == "/auth/login") return login(*body);
    if (path == "/auth/register") return registerAccount(*body);
    if (path == "/auth/verify-email") return verifyEmail(*body);
    if (path == "/auth/resend-verification") return resendVerification(*body);
    // Only /auth/deletion/cancel is left at this point. A path added to openPaths needs its own
    // branch above, and one added to the bearer paths needs one before requestDeletion().
    return cancelDeletion(*body);
}

// The order of the checks matters: the failure limit comes before the password, and a pending
// deletion or missing verification is told only to a caller who gave the right password.
HttpResponse IdentityEndpoints::login(const json& body) {
    if (auto refusal = requireTexts(body, {"email", "password"})) return *refusal;
    const QString email = *A::text(body, "email");
    const QDateTime now = m_rules.now();
    Account* account = find(email);
    if (account) {
        // Drops failures that are as old as the window or older. New ones are appended, so the
        // front is the oldest one left.
        account->signInFailures.removeIf(
            [&](const QDateTime& at) { return at.secsTo(now) >= m_rules.signInWindow.count(); });
        // The wait lasts until the oldest failure leaves the window: with a window of 60 seconds
        // and a failure 45 seconds ago it is 15, and it is at least 1. Even the right password is
        // turned away meanwhile, and the refused try is not recorded, so it does not lengthen the
        // wait.
        if (account->signInFailures.size() >= m_rules.signInFailures)
            return A::rateLimited(std::max<qint64>(1, m_rules.signInWindow.count() -
                                                          account->signInFailures.front().secsTo(now)));
    }
    // An unknown address and a wrong password get the same answer. Only the wrong password is
    // counted, as there is no account to hold the list otherwise.
    if (!account || !passwordMatches(*account, *A::text(body, "password"))) {
        if (account) account->signInFailures.append(now);
        return A::detail(401, "Invalid credentials");
    }
    // The right password clears the count even when the answer below is a 403.
    account->signInFailures.clear();
    if (account->purgeAfter)
        return A::envelope(403, "account_deletion_pending",
                           {{"purge_after", isoDate(*account->purgeAfter).toStdString()},
                            {"code_cancellable", account->codeCancellable}});
    if (!account->verified)
        return startVerification(account->email, Secret::signInHandle, QStringLiteral("sign-in"), 403);
    HttpResponse session = issueSession(*account);
    // Told after issueSession(), so the account already has its new tokens when the listener runs.
    if (m_signInListener) m_signInListener(account->email);
    return session;
}

HttpResponse IdentityEndpoints::registerAccount(const json& body) {
    if (auto refusal = requireTexts(body, {"email", "password"})) return *refusal;
    // A missing or mistyped consent and a consent of false are refused with different messages.
    if (!body.contains("accept_privacy") || !body["accept_privacy"].is_boolean())
        return A::detail(400, "accept_privacy is required and must be a boolean");
    if (!body["accept_privacy"].get<bool>()) return A::detail(400, "The privacy policy must be accepted");
    const QString email = A::text(body, "email")->trimmed();
    const QString password = *A::text(body, "password");
    if (!plausibleAddress(email)) return A::detail(400, "Enter a valid e-mail address");
    // Seven characters are refused and eight are enough.
    if (password.size() < shortestPassword) return A::detail(400, "The password is too short");
    // Only a verified account blocks the address. An unverified one can be registered again, which
    // replaces its password and keeps its id.
    if (const Account* existing = find(email); existing && existing->verified)
        return A::detail(409, "An account with this e-mail already exists");
    putAccount(email, password, false);
    return startVerification(email, Secret::registrationHandle, QStringLiteral("sign-up"), 200);
}

// A new code under a new handle; the account's earlier handles stop working.
HttpResponse IdentityEndpoints::startVerification(const QString& email, Secret handleKind,
                                                  const QString& purpose, int status) {
    m_verifications.removeIf([&](const auto& entry) { return folded(entry.value().email) == folded(email); });
    const QString handle = secret(handleKind);
    const QDateTime now = m_rules.now();
    // Starts with no wrong tries; the time of sending is kept for the pause that
    // resendVerification() enforces.
    Verification verification{email, secret(Secret::verificationCode),
                              now.addSecs(m_rules.codeLifetime.count()), now, 0};
    mail(email, purpose, verification.code);
    m_verifications.insert(handle, verification);
    // Status 403 is the refusal login() gives; the other callers pass 200 and get an acceptance.
    // Both answers carry the handle, which the client must send back with the code.
    if (status == 403)
        return A::envelope(403, "email_verification_required",
                           {{"verification_handle", handle.toStdString()}});
    return A::of(json{{"accepted", true}, {"verification_handle", handle.toStdString()}});
}

HttpResponse IdentityEndpoints::verifyEmail(const json& body) {
    if (auto refusal = requireTexts(body, {"code", "verification_handle"})) return *refusal;
    const auto it = m_verifications.find(*A::text(body, "verification_handle"));
    // An unknown handle, an expired one and a wrong code are answered alike. A code is already
    // expired at the very second of its expiry.
    if (it == m_verifications.end() || it->expires <= m_rules.now())
        return A::envelope(400, "invalid_verification");
    if (*A::text(body, "code") != it->code) {
        // If codeAttempts is 5, the fifth wrong code removes the verification, and after that the
        // right code fails as well.
        if (++it->attempts >= m_rules.codeAttempts) m_verifications.erase(it);
        return A::envelope(400, "invalid_verification");
    }
    // The account is looked up before the erase, which makes the iterator invalid. Erasing also
    // means that a code works only once.
    Account* account = find(it->email);
    m_verifications.erase(it);
    if (!account) return A::envelope(400, "invalid_verification");
    account->verified = true;
    HttpResponse session = issueSession(*account);
    if (m_signInListener) m_signInListener(account->email);
    return session;
}

QList<IdentityEndpoints::AccountView> IdentityEndpoints::accounts() const {
    QList<AccountView> views;
    // Only these four fields are copied out; digests and codes stay inside.
    for (const Account& account : m_accounts)
        views.append({account.id, account.email, account.name, account.verified});
    return views;
}

HttpResponse IdentityEndpoints::resendVerification(const json& body) {
    if (auto refusal = requireTexts(body, {"verification_handle"})) return *refusal;
    const auto it = m_verifications.find(*A::text(body, "verification_handle"));
    if (it == m_verifications.end()) return A::envelope(400, "invalid_verification");
    const qint64 since = it->sent.secsTo(m_rules.now());
    // With a pause of 60 seconds and a code sent 20 seconds ago, the client is told to wait 40.
    if (since < m_rules.resendPause.count()) return A::rateLimited(m_rules.resendPause.count() - since);
    return startVerification(it->email, Secret::resentHandle, QStringLiteral("sign-up"), 200);
}

// Overwrites both digests, so an account has one session at a time and the earlier pair of tokens
// stops working. The plain tokens are kept only in m_lastAccess and m_lastRefresh, for the latest
// session of any account.
HttpResponse IdentityEndpoints::issueSession(Account& account) {
    const QDateTime now = m_rules.now();
    m_lastAccess = secret(Secret::accessToken);
    m_lastRefresh = secret(Secret::refreshToken);
    account.accessDigest = digestOf(m_lastAccess);
    account.accessExpires = now.addSecs(m_rules.accessLifetime.count());
    account.refreshDigest = digestOf(m_lastRefresh);
    account.refreshExpires = now.addSecs(m_rules.refreshLifetime.count());
    return A::of(
        json{{"access_token", m_lastAccess.toStdString()}, {"refresh_token", m_lastRefresh.toStdString()}});
}

HttpResponse IdentityEndpoints::refresh(const HttpRequest& request) {
    const std::optional<QByteArray> token = request.header("X-Sorvel-Refresh-Token");
    if (token && !token->isEmpty()) {
        const QString digest = digestOf(QString::fromUtf8(*token));
        const QDateTime now = m_rules.now();
        // A match gives a new pair and so uses up the offered token. An account with a pending
        // deletion cannot renew its session. No check for an empty stored digest is needed,
        // because the digest of an offered token has 64 characters.
        for (Account& account : m_accounts)
            if (account.refreshDigest == digest && account.refreshExpires > now && !account.purgeAfter)
                return issueSession(account);
    }
    return A::detail(401, "Token is invalid");
}

// Ends the session the refresh token belongs to; any other token is already ended.
HttpResponse IdentityEndpoints::logout(const HttpRequest& request) {
    if (const std::optional<QByteArray> token = request.header("X-Sorvel-Refresh-Token")) {
        const QString digest = digestOf(QString::fromUtf8(*token));
        for (Account& account : m_accounts)
            if (!account.refreshDigest.isEmpty() && account.refreshDigest == digest) {
                // Both digests go, so the access token ends along with the refresh token.
                account.refreshDigest.clear();
                account.accessDigest.clear();
            }
    }
    // The answer is the same whether or not a session was found, so signing out twice is no error.
    return A::of(json::object());
}

HttpResponse IdentityEndpoints::me(const Account& account) const {
    json body{{"id", account.id.toStdString()},
              {"email", account.email.toStdString()},
              {"email_verified", account.verified}};
    // An unset name or avatar is left out of the answer instead of being sent as an empty string.
    if (!account.name.isEmpty()) body["name"] = account.name.toStdString();
    if (!account.avatar.isEmpty()) body["avatar"] = account.avatar.toStdString();
    return A::of(body);
}

HttpResponse IdentityEndpoints::updateProfile(Account& account, const json& body) {
    // The three members are checked before the first one is stored, so a refused request leaves
    // the profile unchanged.
    for (const char* key : {"name", "avatar", "language"})
        if (body.contains(key) && !body[key].is_string() && !body[key].is_null())
            return A::of(json{{"detail", std::string(key) + " must be a string"}}, 400);
    // A missing or null member gives no text here, and the field keeps its value.
    if (auto name = A::text(body, "name")) account.name = name->trimmed();
    if (auto avatar = A::text(body, "avatar")) account.avatar = *avatar;
    if (auto language = A::text(body, "language")) account.language = *language;
    return me(account);
}

HttpResponse IdentityEndpoints::changePassword(Account& account, const json& body) {
    if (auto refusal = requireTexts(body, {"current_password", "new_password"})) return *refusal;
    // The current password is asked for on top of a valid token, and both passwords are checked
    // before anything changes.
    if (!passwordMatches(account, *A::text(body, "current_password")))
        return A::detail(400, "The current password is wrong");
    const QString next = *A::text(body, "new_password");
    if (next.size() < shortestPassword) return A::detail(400, "The password is too short");
    setPassword(account, next);
    return A::of(json::object());
}

void IdentityEndpoints::sendDeletionCode(Account& account) {
    account.deletionCode = secret(Secret::deletionCode);
    // Wrong tries count against one code, so a new code starts again from 0.
    account.deletionAttempts = 0;
    mail(account.email, QStringLiteral("deletion-cancel"), account.deletionCode);
}

HttpResponse IdentityEndpoints::requestDeletion(Account& account, const json& body) {
    if (auto refusal = requireTexts(body, {"password"})) return *refusal;
    if (!passwordMatches(account, *A::text(body, "password"))) return A::envelope(400, "invalid_password");
    account.purgeAfter = m_rules.now().addSecs(m_rules.deletionGrace.count());
    account.codeCancellable = true;
    // Ends the session at once, including the token this request came with. Signing in then gives
    // 403 with the purge date until the deletion is cancelled.
    account.accessDigest.clear();
    account.refreshDigest.clear();
    sendDeletionCode(account);
    return A::of(
        json{{"status", "deletion_pending"}, {"purge_after", isoDate(*account.purgeAfter).toStdString()}});
}

HttpResponse IdentityEndpoints::cancelDeletion(const json& body) {
    // Asks for address, password and code, because requestDeletion() has ended the session and
    // there is no token to go by.
    if (auto refusal = requireTexts(body, {"email", "password", "code"})) return *refusal;
    Account* account = find(*A::text(body, "email"));
    if (!account || !passwordMatches(*account, *A::text(body, "password")))
        return A::detail(401, "Invalid credentials");
    // An account that is not pending is reported as active whatever the code, so repeating a
    // successful cancellation does no harm.
    if (!account->purgeAfter) return A::of(json{{"status", "active"}});
    // Comes before the comparison, so the right code no longer helps once the tries are used up.
    if (account->deletionAttempts >= m_rules.codeAttempts) return A::envelope(400, "deletion_code_exhausted");
    if (*A::text(body, "code") != account->deletionCode) {
        ++account->deletionAttempts;
        // If codeAttempts is 5, wrong codes one to four give "invalid_deletion_code" and the fifth
        // gives "deletion_code_exhausted".
        return A::envelope(400, account->deletionAttempts >= m_rules.codeAttempts ? "deletion_code_exhausted"
                                                                                  : "invalid_deletion_code");
    }
    account->purgeAfter.reset();
    account->deletionCode.clear();
    return A::of(json{{"status", "active"}});
}

json IdentityEndpoints::save() const {
    json accounts = json::array();
    // In the order of their addresses, so the same state always writes the same file.
    QStringList keys = m_accounts.keys();
    keys.sort();
    for (const QString& key : keys) {
        const Account& a = *m_accounts.constFind(key);
        // Token digests and their expiry are written, so clients stay signed in across a restore.
        // The sign-in failures are not, so their count starts again at 0.
        json entry{{"id", a.id.toStdString()},
                   {"email", a.email.toStdString()},
                   {"password_salt", a.passwordSalt.toStdString()},
                   {"password_digest", a.passwordDigest.toStdString()},
                   {"verified", a.verified},
                   {"name", a.name.toStdString()},
                   {"avatar", a.avatar.toStdString()},
                   {"language", a.language.toStdString()},
                   {"code_cancellable", a.codeCancellable},
                   {"deletion_code", a.deletionCode.toStdString()},
                   {"deletion_attempts", a.deletionAttempts},
                   {"access_digest", a.accessDigest.toStdString()},
                   {"access_expires", isoDate(a.accessExpires).toStdString()},
                   {"refresh_digest", a.refreshDigest.toStdString()},
                   {"refresh_expires", isoDate(a.refreshExpires).toStdString()}};
        // Written only while a deletion is pending; restore() takes the presence of the member as
        // the sign of it.
        if (a.purgeAfter) entry["purge_after"] = isoDate(*a.purgeAfter).toStdString();
        accounts.push_back(std::move(entry));
    }
    json verifications = json::object();
    for (auto it = m_verifications.cbegin(); it != m_verifications.cend(); ++it)
        verifications[it.key().toStdString()] = {{"email", it->email.toStdString()},
                                                 {"code", it->code.toStdString()},
                                                 {"expires", isoDate(it->expires).toStdString()},
                                                 {"sent", isoDate(it->sent).toStdString()},
                                                 {"attempts", it->attempts}};
    // The serial number is saved so that ids made after a restore do not repeat earlier ones.
    return json{{"serial", m_serial}, {"accounts", accounts}, {"verifications", verifications}};
}

void IdentityEndpoints::restore(const json& state) {
    // Gives an empty text for a missing or mistyped member. The value() calls below are stricter:
    // they fall back only when the member is missing and throw on a wrong type.
    auto string = [](const json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                     : QString();
    };
    m_serial = state.value("serial", 0);
    // The state replaces what is in memory and is not merged with it.
    m_accounts.clear();
    for (const json& entry : state.value("accounts", json::array())) {
        Account a;
        a.id = string(entry, "id");
        a.email = string(entry, "email");
        a.passwordSalt = string(entry, "password_salt");
        a.passwordDigest = string(entry, "password_digest");
        a.verified = entry.value("verified", false);
        a.name = string(entry, "name");
        a.avatar = string(entry, "avatar");
        a.language = string(entry, "language");
        // A missing member counts as true here, unlike "verified" above.
        a.codeCancellable = entry.value("code_cancellable", true);
        a.deletionCode = string(entry, "deletion_code");
        a.deletionAttempts = entry.value("deletion_attempts", 0);
        a.accessDigest = string(entry, "access_digest");
        a.accessExpires = dateFrom(entry.value("access_expires", json()));
        a.refreshDigest = string(entry, "refresh_digest");
        a.refreshExpires = dateFrom(entry.value("refresh_expires", json()));
        if (entry.contains("purge_after")) a.purgeAfter = dateFrom(entry["purge_after"]);
        // The key is made from the address, so an entry without one is left out, and of two
        // entries with the same folded address the later one stays.
        if (!a.email.isEmpty()) m_accounts.insert(folded(a.email), a);
    }
    m_verifications.clear();
    // Held in a variable because the iterators of the loop point into it.
    const json verifications = state.value("verifications", json::object());
    for (auto it = verifications.begin(); it != verifications.end(); ++it)
        m_verifications.insert(QString::fromStdString(it.key()),
                               Verification{string(*it, "email"), string(*it, "code"),
                                            dateFrom(it->value("expires", json())),
                                            dateFrom(it->value("sent", json())), it->value("attempts", 0)});
}

} // namespace sorvel::doubles
