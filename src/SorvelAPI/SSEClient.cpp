/*
 * Connects to an event stream and turns its bytes into events on a shared SSEStreamState. stream()
 * returns the reader at once, while the detached run() gets a token, connects, refreshes and
 * reconnects once after a 401, and ends the state with or without an error. During a connection
 * the handlers set up by readEvents push events as bytes arrive; openConnection awaits the reply
 * and then deals with the rest of the body and the status. The state's dropped flag is checked
 * after the waits, so that an unwanted stream starts no further work.
 */
#include "SSEClient.h"

#include "APIErrorPresentation.h"
#include "APIRequestDiagnostics.h"
#include "NetworkReplyExchange.h"
#include "SSELineSplitter.h"
#include "SSEParser.h"
#include "SSEStreamState.h"
#include "SorvelDiagnostics/DiagnosticsErrorDetail.h"
#include "SorvelStorage/Async/Detach.h"
#include "URLError.h"

#include <qcoro/qcoronetworkreply.h>

namespace sorvel::api {
namespace {

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// The splitter and parser carry unfinished lines and blocks from call to call, so one connection
// must use the same pair throughout.
void pushLines(const QByteArray& bytes, SSELineSplitter& splitter, SSEParser& parser, SSEStreamState& state) {
    QList<bool> wellFormed;
    const QStringList lines = splitter.feed(bytes, &wellFormed);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (auto event = parser.consume(lines[i], wellFormed[i])) state.push(std::move(*event));
    }
}

// The body as events, while the answer is a 2xx; anything else is rejected at its head, unread.
void readEvents(NetworkReplyExchange& exchange, SSEStreamState& state, SSELineSplitter& splitter,
                SSEParser& parser) {
    // The handlers refer to locals of openConnection, which stay alive in its coroutine frame
    // while it awaits the reply.
    QNetworkReply* reply = exchange.reply();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, exchange.context(), [&exchange] {
        // A 404 is cancelled as soon as its status is known, while a 200 or a 302 runs on. The
        // error itself is chosen later, in openConnection.
        const auto status = exchange.statusCode();
        // Out of Qt's own signal: it reports its state changes only once per reply.
        if (status && !isSuccess(*status) && (*status < 300 || *status > 399))
            QMetaObject::invokeMethod(
                exchange.context(), [&exchange] { exchange.cancel(); }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, exchange.context(),
                     [&exchange, &state, &splitter, &parser] {
                         const auto status = exchange.statusCode();
                         // Bytes of any other answer must not reach the parser, or an error page
                         // could be read as events.
                         if (!status || !isSuccess(*status)) return;
                         pushLines(exchange.reply()->readAll(), splitter, parser, state);
                     });
}

} // namespace

SSEClient::SSEClient(APIEnvironment environment, std::shared_ptr<AccessTokenProvider> accessTokenProvider,
                     std::shared_ptr<AuthRefreshHandler> refreshHandler,
                     diagnostics::DiagnosticsClient diagnostics)
    : m_requestBuilder(std::move(environment))
    , m_accessTokenProvider(std::move(accessTokenProvider))
    , m_refreshHandler(std::move(refreshHandler))
    , m_diagnostics(std::move(diagnostics)) {}

std::unique_ptr<SSEStream> SSEClient::stream(const QString& path, const QList<APIQueryItem>& queryItems,
                                             APIAuthRequirement authRequirement) const {
    // Shared by the reader and the coroutine, so either may finish first.
    auto state = std::make_shared<SSEStreamState>();
    AnyAPIEndpoint endpoint{
        HTTPMethod::get, path,
        queryItems,      APIHeaders{{QStringLiteral("Accept"), QStringLiteral("text/event-stream")}},
        std::nullopt,    authRequirement,
        std::nullopt};
    auto stream = std::make_unique<SSEStream>(state);
    async::detach(run(*this, std::move(endpoint), state), QStringLiteral("поток событий сервера"));
    return stream;
}

// Takes the client by value: the coroutine outlives the call to stream(), and the SSEClient it was
// started from may be gone before it ends.
QCoro::Task<> SSEClient::run(SSEClient client, AnyAPIEndpoint endpoint,
                             std::shared_ptr<SSEStreamState> state) {
    std::optional<APIError> failure;
    try {
        auto asking = client.accessToken(endpoint.authRequirement);
        const std::optional<QString> token = co_await asking;
        // The reader may have gone while the token was fetched; then no connection is opened.
        if (state->dropped) co_return;
        const bool mayRefresh = endpoint.authRequirement.refreshesOnceOnUnauthorized();
        auto opening = openConnection(client.m_requestBuilder.build(endpoint, token), state, mayRefresh);
        const bool refresh = co_await opening;
        if (refresh && !state->dropped) {
            auto renewing = client.newToken();
            const QString renewed = co_await renewing;
            if (!state->dropped) {
                // Passing false makes a second 401 an error instead of another round, so there are
                // at most two connections. A refresh made by accessToken for want of a token does
                // not use up this one.
                auto reopening =
                    openConnection(client.m_requestBuilder.build(endpoint, renewed), state, false);
                co_await reopening;
            }
        }
    } catch (const APIError& error) {
        // An APIError goes to the reader unchanged and unrecorded; other exceptions are recorded,
        // unless the stream was dropped, and become transport errors.
        failure = error;
    } catch (const std::exception& error) {
        if (!state->dropped) client.recordFailure(endpoint.path, error);
        failure = APIError::transport(APIErrorPresentation::transportMessage(error));
    }
    // A failure still empty here means the server ended the stream normally.
    if (!state->dropped) state->end(std::move(failure));
}

QCoro::Task<bool> SSEClient::openConnection(APIRequest request, std::shared_ptr<SSEStreamState> state,
                                            bool mayRefresh) {
    NetworkReplyExchange exchange(request);
    SSELineSplitter splitter;
    SSEParser parser;
    // Connected before the wait below, so that events are delivered while the body is still
    // arriving.
    readEvents(exchange, *state, splitter, parser);
    state->exchange = &exchange;
    QNetworkReply* reply = exchange.reply();
    co_await reply;
    // The exchange is a local, so the state must not keep its address beyond the wait.
    state->exchange = nullptr;
    if (state->dropped) co_return false;
    // The status is judged before the reply's own error: readEvents cancels rejected answers, and
    // a 404 should end as httpStatus, not as the cancellation.
    const auto status = exchange.statusCode();
    if (!status) {
        if (exchange.failedBelowHTTP()) throw exchange.error();
        throw APIError::invalidResponse();
    }
    if (isSuccess(*status)) {
        // A failure while reading drops the pending block.
        if (exchange.failedBelowHTTP()) throw exchange.error();
        // Bytes not yet taken by readyRead come first, then the unterminated line, then the open
        // block. A body ending in "data: x" without a line end thus still gives an event with data
        // "x".
        pushLines(exchange.reply()->readAll(), splitter, parser, *state);
        bool wellFormed = true;
        if (auto last = splitter.finish(&wellFormed)) {
            if (auto event = parser.consume(*last, wellFormed)) state->push(std::move(*event));
        }
        if (auto event = parser.finish()) state->push(std::move(*event));
        co_return false;
    }
    if (*status == 401) {
        if (mayRefresh) co_return true;
        throw APIError::unauthorized();
    }
    throw APIError::httpStatus(*status, 0, std::nullopt);
}

// Prefers the provider's token. A missing or empty one leads to a refresh if the requirement
// allows it, otherwise to missingAccessToken.
QCoro::Task<std::optional<QString>> SSEClient::accessToken(APIAuthRequirement requirement) const {
    if (!requirement.requiresBearerToken()) co_return std::nullopt;
    if (m_accessTokenProvider) {
        auto providing = m_accessTokenProvider->accessToken();
        std::optional<QString> token = co_await providing;
        if (token && !token->isEmpty()) co_return token;
    }
    if (!requirement.refreshesOnceOnUnauthorized()) throw APIError::missingAccessToken();
    auto renewing = newToken();
    co_return co_await renewing;
}

// Any exception from the handler and an empty token both become refreshFailed, so a caller that
// gets a result has a non-empty token.
QCoro::Task<QString> SSEClient::newToken() const {
    if (!m_refreshHandler) throw APIError::missingAccessToken();
    QString token;
    try {
        auto refreshing = m_refreshHandler->refreshAfterUnauthorized();
        token = co_await refreshing;
    } catch (...) {
        throw APIError::refreshFailed();
    }
    if (token.isEmpty()) throw APIError::refreshFailed();
    co_return token;
}

void SSEClient::recordFailure(const QString& path, const std::exception& error) const {
    diagnostics::DiagnosticsMetadata metadata{
        {QStringLiteral("path"), path},
        {QStringLiteral("error_kind"), QStringLiteral("transport")},
        {QStringLiteral("error_code"), diagnostics::DiagnosticsErrorDetail::domainAndCode(error)},
    };
    metadata.insert(APIRequestDiagnostics::errorDetailMetadata(error));
    m_diagnostics.error(QStringLiteral("sse.stream.failed"), QStringLiteral("SSE stream failed."), metadata);
}

} // namespace sorvel::api
