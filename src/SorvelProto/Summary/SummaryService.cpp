/*
 * Sends one summarise request and turns each way it can go wrong into a SummaryFailure. summarize
 * checks the sign-in state and the text's length, builds the body, waits for the client and passes
 * the bytes to SummaryAnswer; client errors go through failure, which hands a 402 to
 * paymentRefusal. The in-flight count goes up just before sending and must come down once on every
 * path after that, because busy is derived from it.
 */
#include "SorvelProto/Summary/SummaryService.h"

#include "SorvelAPI/APIJSONDecoder.h"
#include "SorvelAPI/APIResponses.h"
#include "SorvelProto/Account/AccountServices.h"
#include "SorvelProto/Account/AuthState.h"
#include "SorvelProto/Account/PlanLimits.h"
#include "SorvelProto/Account/ServerLimits.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Summary/SummaryAnswer.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>

namespace sorvel::proto {
namespace {

const QString quotaGone = QStringLiteral("Объём нейросети на сейчас кончился");

// What a failure that is no client error says of itself.
QString ownDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        // An error without a user sentence falls back to its trace text, so the message still says
        // something.
        const QString text = known.userText();
        return text.isEmpty() ? known.traceText() : text;
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

// A body that parses but holds no refusal and a body that throws while parsing end the same way,
// with the bare quota sentence. When a refusal is read, its own text follows either the "too big"
// opening or the quota one.
SummaryFailure paymentRefusal(const api::APIError& error) {
    try {
        const auto refusal = PlanLimits::Refusal::fromJson(api::APIJSONDecoder::parse(error.rawBody()));
        if (refusal)
            return SummaryFailure::service(
                (refusal->tooBig ? QStringLiteral("На это не хватит объёма") : quotaGone) +
                QStringLiteral(". ") + refusal->text());
    } catch (const std::exception&) {
        // No JSON body: the plain text.
    }
    return SummaryFailure::service(quotaGone);
}

} // namespace

SummaryService::SummaryService(QObject* parent)
    : QObject(parent) {}

SummaryService& SummaryService::shared() {
    // Allocated once and never deleted, so no destructor runs for it at program exit.
    static SummaryService* service = new SummaryService;
    return *service;
}

qsizetype SummaryService::scalarCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair is stepped over as one scalar, while a lone surrogate still
        // counts as one. A letter followed by an emoji outside the basic plane has size 3 and
        // gives 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

bool SummaryService::tooShort(const QString& text) {
    // Trims by itself, so callers may pass raw text; exactly 200 scalars is long enough.
    return scalarCount(text.trimmed()) < minimumScalars;
}

QByteArray SummaryService::requestBody(const QString& trimmedText, const QString& title,
                                       const std::optional<SummaryCard>& card) {
    nlohmann::json body{{"title", title}, {"text", trimmedText}};
    if (card) {
        sorvel::json::putOptional(body, "kind", card->kind);
        sorvel::json::putOptional(body, "project", card->project);
        sorvel::json::putOptional(body, "date", card->date);
        sorvel::json::putOptional(body, "duration_minutes", card->minutes);
        if (!card->participants.isEmpty()) {
            nlohmann::json participants = nlohmann::json::array();
            for (const SummaryCard::Participant& participant : card->participants) {
                nlohmann::json entry{{"name", participant.name}};
                sorvel::json::putOptional(entry, "role", participant.role);
                participants.push_back(std::move(entry));
            }
            body["participants"] = std::move(participants);
        }
    }
    // Without a card the body holds just the title and the text.
    return api::APIJSONEncoder::dump(body);
}

SummaryFailure SummaryService::failure(const api::APIError& error) {
    using Case = api::APIError::Case;
    switch (error.kind()) {
    case Case::httpStatus:
        switch (error.statusCode()) {
        case 401:
            return SummaryFailure::badKey();
        case 402:
            return paymentRefusal(error);
        case 413:
            // The status brings no count, so the smallest count over the limit stands in: 200000 +
            // 1 = 200001.
            return SummaryFailure::tooLong(maximumCharacters + 1);
        case 422:
            return SummaryFailure::empty();
        default:
            return SummaryFailure::service(QStringLiteral("Сервер ответил кодом ") +
                                           QString::number(error.statusCode()));
        }
    case Case::transport:
        // The client's time-out sentence says "вовремя".
        if (error.text().toLower().contains(QStringLiteral("время"))) return SummaryFailure::tooSlow();
        return SummaryFailure::transport(error.text());
    case Case::missingAccessToken:
    case Case::refreshFailed:
    case Case::unauthorized:
        return SummaryFailure::badKey();
    case Case::decoding:
    case Case::invalidResponse:
        // These kinds have no sentence of their own here and share the transport failure below,
        // worded by the error's own description.
        break;
    }
    return SummaryFailure::transport(error.errorDescription());
}

void SummaryService::changeInFlight(int delta) {
    // The signal is sent only when busy flips. Going from 0 to 1 or from 1 to 0 emits, while a
    // second overlapping request, 1 to 2, stays silent.
    const bool wasBusy = busy();
    m_inFlight += delta;
    if (busy() != wasBusy) Q_EMIT busyChanged();
}

QCoro::Task<SummaryResult> SummaryService::summarize(QString text, QString title,
                                                     std::optional<SummaryCard> card) {
    const AuthState& auth = AuthState::shared();
    // All checks that throw directly stand before changeInFlight(+1), so they need no matching
    // decrement. Blank text has to be tested before tooShort, which would otherwise claim it.
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) throw SummaryFailure::noKey();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) throw SummaryFailure::empty();
    if (tooShort(trimmed)) throw SummaryFailure::tooShort();
    // The upper limit is measured by Graphemes::count and the lower one by Unicode scalars, so the
    // two numbers can differ for the same text.
    const qsizetype characters = Graphemes::count(trimmed);
    if (characters > maximumCharacters) throw SummaryFailure::tooLong(characters);

    api::APIEndpoint<api::BinaryResponse> endpoint(
        api::HTTPMethod::post, QStringLiteral("/api/summarize"), {},
        {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
        requestBody(trimmed, title, card), api::APIAuthRequirement::bearer(true), m_requestTimeout);
    // The service may be destroyed while the request is awaited, so members are reached only
    // through this pointer after the suspension.
    QPointer<SummaryService> self(this);
    changeInFlight(+1);
    // The failure is kept here instead of being thrown from the handlers, so that the count is
    // lowered first and callers see a SummaryFailure whatever the client threw.
    std::optional<SummaryFailure> failed;
    QByteArray answer;
    try {
        const api::APIClient client = AccountServices::current().client();
        // The named local keeps the sending task alive in the coroutine frame for the whole wait.
        auto sending = client.send(std::move(endpoint));
        answer = (co_await sending).data;
    } catch (const api::APIError& error) {
        failed = failure(error);
    } catch (...) {
        failed = SummaryFailure::transport(ownDescription(std::current_exception()));
    }
    if (!failed) {
        std::optional<SummaryResult> result = SummaryAnswer::read(answer);
        if (result) {
            async::detach(ServerLimits::refresh(), QStringLiteral("лимиты: обновление после саммари"), self);
            Trace::write(Trace::Kind::action, QStringLiteral("саммари: сервер ответил, модель ") +
                                                  result->model + QStringLiteral(", токенов ") +
                                                  QString::number(result->tokens.value_or(0)));
            if (self) self->changeInFlight(-1);
            co_return std::move(*result);
        }
        // The request succeeded but SummaryAnswer could make no result of the bytes, which is
        // reported like an empty summary.
        failed = SummaryFailure::empty();
    }
    if (self) self->changeInFlight(-1);
    throw *failed;
}

} // namespace sorvel::proto
