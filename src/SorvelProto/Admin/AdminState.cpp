/*
 * Holds the admin console's state and runs its requests to the server. A check asks for the
 * overview: success opens the console and loads the users, audit log and queue, a refusal ends in
 * denied and any other error in failed. Each coroutine remembers the generation it began with and
 * stops after an await if the number has moved on, so answers for an account that has signed out
 * are dropped. Setters emit only on a real change, and also announce the rows derived from their
 * value.
 */
#include "AdminState.h"

#include "Account/AccountServices.h"
#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "SorvelAPI/APIError.h"
#include "SorvelAPI/AdminAPI/AdminEndpoints.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>
#include <QVariantMap>

namespace sorvel::proto {
namespace {

// A copy of the application's client for each request.
api::APIClient client() {
    return AccountServices::current().client();
}

// A load request: any failure is an absent answer, journalled by nobody.
template <typename R>
QCoro::Task<std::optional<R>> fetched(api::APIEndpoint<R> endpoint) {
    // The client copy and the endpoint live in the coroutine's frame, so both last until the
    // answer arrives, long after the caller's expression has ended.
    const api::APIClient sender = client();
    try {
        auto sending = sender.send(std::move(endpoint));
        R answer = co_await std::move(sending);
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

// A refusal that is the server's answer about this account, not about the session.
bool isForbidden(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        // Only 403 counts. A 401 speaks of the session and may be gone after the next sign-in, so
        // it must not be remembered.
        return failure.kind() == api::APIError::Case::httpStatus && failure.statusCode() == 403;
    } catch (...) {
    }
    return false;
}

void rememberRefusal(bool refused) {
    const auto defaults = UserDefaults::standard();
    // Lifting the refusal removes the key instead of storing false; startLaunchCheck reads a
    // missing key as false.
    if (refused) defaults->setValue(AdminState::refusedKey, true);
    else defaults->remove(AdminState::refusedKey);
}

QString descriptionOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        return failure.errorDescription();
    } catch (const SorvelError& failure) {
        // An empty user text is not returned: control leaves the handler and reaches the
        // connection wording below, so the description does not come out blank here.
        if (!failure.userText().isEmpty()) return failure.userText();
    } catch (...) {
    }
    // Never a technical what(): the client's own words for a request that did not get through.
    return api::APIError::transport(QString()).errorDescription();
}

} // namespace

AdminState::AdminState() = default;

AdminState& AdminState::shared() {
    static AdminState* state = new AdminState;
    return *state;
}

AdminState* AdminState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

const QList<AdminPrompts::Prompt>& AdminState::prompts() {
    static const QList<AdminPrompts::Prompt> list{
        {QStringLiteral("summary.main"), QStringLiteral("Собери главное из расшифровки встречи")},
        {QStringLiteral("summary.decisions"), QStringLiteral("Выдели принятые решения с таймкодами")},
        {QStringLiteral("summary.tasks"), QStringLiteral("Найди задачи, ответственных и сроки")},
        {QStringLiteral("chat.answer"), QStringLiteral("Ответь по записям пользователя со ссылками")},
        {QStringLiteral("share.public"), QStringLiteral("Ответь гостю публичной ссылки")},
    };
    return list;
}

bool AdminState::isRefusal(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        switch (failure.kind()) {
        // A 401, a 403 or a lost session means denied. Any other status, such as 500, means
        // failed, which routeShown will try again while denied stays put.
        case api::APIError::Case::httpStatus:
            return failure.statusCode() == 401 || failure.statusCode() == 403;
        case api::APIError::Case::missingAccessToken:
        case api::APIError::Case::refreshFailed:
        case api::APIError::Case::unauthorized:
            return true;
        case api::APIError::Case::invalidResponse:
        case api::APIError::Case::decoding:
        case api::APIError::Case::transport:
            return false;
        }
    } catch (...) {
    }
    return false;
}

void AdminState::empty() {
    // Clears the data alone. Phase, generation and the queries are left for the caller to set.
    setIsAdmin(false);
    setOverview(std::nullopt);
    setServerUsers({});
    setServerAudit({});
    setServerQueue(std::nullopt);
}

QCoro::Task<> AdminState::check() {
    // A second call during a check returns at once, and the answer already on its way serves both.
    if (m_phase.kind == Phase::Case::checking) co_return;
    // Taking a new number also cuts off loads still running from an earlier check. If this check
    // takes 4 and forgetAccount then makes it 5, the answer for 4 is discarded below.
    const quint64 generation = ++m_generation;
    setPhase(Phase::checking());
    empty();

    std::optional<api::AdminOverviewResponse> overview;
    std::exception_ptr failure;
    // Building the client and the endpoint sits inside the try too, so any error there ends in a
    // phase instead of leaving the console in checking for good. Afterwards either overview or
    // failure is set.
    try {
        const api::APIClient sender = client();
        auto sending = sender.send(api::AdminEndpoints::overview());
        overview = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Signed out meanwhile: the answer belongs to nobody at this computer.
    if (generation != m_generation) co_return;

    if (overview) {
        // A granted answer lifts a refusal stored earlier, so the next launch asks the server
        // again.
        rememberRefusal(false);
        // The data and the admin flag go in before ready, so whoever reacts to the phase change
        // finds the overview in place. The lists arrive later, with the console already open.
        setOverview(std::move(overview));
        setIsAdmin(true);
        setPhase(Phase::ready());
        Trace::write(Trace::Kind::state, QStringLiteral("админка: доступ есть, обзор получен"));
        auto loading = loadFor(generation);
        co_await std::move(loading);
        co_return;
    }
    // A load() called during the check shares its generation and may have filled the lists since
    // the first clearing.
    empty();
    if (isRefusal(failure)) {
        // Both refusals show denied now, but only a 403 outlives a restart.
        if (isForbidden(failure)) rememberRefusal(true);
        setPhase(Phase::denied());
        Trace::write(Trace::Kind::state, QStringLiteral("админка: сервер не пустил"));
        co_return;
    }
    const QString description = descriptionOf(failure);
    // The screen gets the shortened text, the journal line below the whole description.
    setPhase(Phase::failed(Graphemes::prefix(description, phaseTextLength)));
    Trace::write(Trace::Kind::failure, QStringLiteral("админка: не смог спросить доступ - ") + description);
}

QCoro::Task<> AdminState::load() {
    // Takes the current number without advancing it, so a later sign-out or new check makes this
    // load drop its answers.
    return loadFor(m_generation);
}

QCoro::Task<> AdminState::loadFor(quint64 generation) {
    // All three are on their way before the first answer is awaited.
    auto users = fetched(api::AdminEndpoints::listUsers(std::nullopt, loadLimit));
    auto audit = fetched(api::AdminEndpoints::listAuditLog(loadLimit));
    auto queue = fetched(api::AdminEndpoints::transcriptionQueue());

    // The answers are taken in a fixed order whichever comes first. The generation is compared
    // after each await, because the account can change during any of them.
    std::optional<api::AdminUserPageResponse> userPage = co_await std::move(users);
    if (generation != m_generation) co_return;
    // A failed request empties the list instead of keeping the previous rows.
    setServerUsers(userPage ? std::move(userPage->items) : QList<api::AdminUserResponse>());
    std::optional<api::AdminAuditLogPageResponse> auditPage = co_await std::move(audit);
    if (generation != m_generation) co_return;
    setServerAudit(auditPage ? std::move(auditPage->items) : QList<api::AdminAuditLogResponse>());
    std::optional<api::AdminTranscriptionQueueResponse> report = co_await std::move(queue);
    if (generation != m_generation) co_return;
    // Without a report the overview rows say that the server did not answer this request.
    setServerQueue(std::move(report));
    Trace::write(Trace::Kind::state, QStringLiteral("админка: людей %1, записей журнала %2")
                                         .arg(m_serverUsers.size())
                                         .arg(m_serverAudit.size()));
}

void AdminState::startCheck() {
    async::detach(check(), QStringLiteral("админка"), this);
}

void AdminState::startLaunchCheck() {
    if (m_phase.kind == Phase::Case::checking) return;
    // A remembered refusal settles the launch without a request. To ask again, call startCheck
    // directly, since routeShown ignores denied.
    if (!UserDefaults::standard()->value(refusedKey).toBool()) return startCheck();
    // Makes any load still on its way drop its answer instead of filling the lists after the
    // refusal.
    ++m_generation;
    empty();
    setPhase(Phase::denied());
    Trace::write(Trace::Kind::state, QStringLiteral("админка: сервер уже отказал этому входу - не спрашиваю"));
}

void AdminState::routeShown() {
    // Ready keeps its data, checking is already under way and denied is final here, so reopening
    // the route repeats only a check that never ran or failed.
    if (m_phase.kind == Phase::Case::idle || m_phase.kind == Phase::Case::failed) startCheck();
}

void AdminState::forgetAccount() {
    // The refusal belonged to the account that is leaving. If it stayed, the next one would be
    // denied at launch without being asked about.
    rememberRefusal(false);
    ++m_generation;
    empty();
    setPhase(Phase::idle());
    // Only the search over users is reset; the section, provider and prompt query stay as they
    // were.
    setUserQuery({});
}

void AdminState::setIsAdmin(bool isAdmin) {
    if (m_isAdmin == isAdmin) return;
    m_isAdmin = isAdmin;
    emit isAdminChanged();
}

void AdminState::setPhase(Phase phase) {
    // The comparison includes the text, so a second failure with another message still reaches the
    // screen.
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

void AdminState::setOverview(std::optional<api::AdminOverviewResponse> overview) {
    if (m_overview == overview) return;
    m_overview = std::move(overview);
    emit overviewChanged();
    // Overview rows are built from the overview and the queue together, so both setters must
    // announce them or the view would keep old rows.
    emit overviewRowsChanged();
}

void AdminState::setServerUsers(QList<api::AdminUserResponse> users) {
    if (m_serverUsers == users) return;
    m_serverUsers = std::move(users);
    emit serverUsersChanged();
    emit userRowsChanged();
}

void AdminState::setServerAudit(QList<api::AdminAuditLogResponse> entries) {
    if (m_serverAudit == entries) return;
    m_serverAudit = std::move(entries);
    emit serverAuditChanged();
}

void AdminState::setServerQueue(std::optional<api::AdminTranscriptionQueueResponse> queue) {
    if (m_serverQueue == queue) return;
    m_serverQueue = std::move(queue);
    emit serverQueueChanged();
    emit overviewRowsChanged();
}

void AdminState::setSection(AdminSection section) {
    if (m_section == section) return;
    m_section = section;
    emit sectionChanged();
}

void AdminState::setSectionName(const QString& name) {
    // Expects the case name, such as "audit", and not the title. An unknown name leaves the
    // current section as it is.
    if (const std::optional<AdminSection> section = AdminSections::fromName(name)) setSection(*section);
}

void AdminState::setProvider(const QString& provider) {
    if (m_provider == provider) return;
    m_provider = provider;
    emit providerChanged();
}

void AdminState::setUserQuery(const QString& query) {
    if (m_userQuery == query) return;
    m_userQuery = query;
    emit userQueryChanged();
    // User rows depend on the query as much as on the list, so typing must announce them too.
    emit userRowsChanged();
}

void AdminState::setPromptQuery(const QString& query) {
    if (m_promptQuery == query) return;
    m_promptQuery = query;
    emit promptQueryChanged();
}

QVariantList AdminState::overviewRows() const {
    return AdminOverview::rows(m_overview, m_serverQueue);
}

QVariantList AdminState::sectionRows() {
    QVariantList rows;
    for (const AdminSection section : AdminSections::allCases())
        rows.append(QVariantMap{{QStringLiteral("name"), AdminSections::name(section)},
                                {QStringLiteral("title"), AdminSections::title(section)},
                                {QStringLiteral("subtitle"), AdminSections::subtitle(section)},
                                {QStringLiteral("icon"), AdminSections::icon(section)}});
    return rows;
}

QVariantList AdminState::userRows() const {
    // The filter runs on the raw records, before plans are capitalised and dates worded, so a
    // search matches email and name but not what the other columns show.
    return AdminUsers::rows(AdminUsers::filtered(m_serverUsers, m_userQuery));
}

QVariantList AdminState::promptRows() const {
    QVariantList rows;
    for (const auto& [key, text] : AdminPrompts::filtered(prompts(), m_promptQuery))
        rows.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("text"), text}});
    return rows;
}

QVariantList AdminState::auditRows() const {
    return AdminAudit::rows(m_serverAudit);
}

} // namespace sorvel::proto
