/*
 * Carries a typed question through a loop of model requests and tool calls. run() admits the
 * event, fixes the privacy scope and holds the running flag, while turn() alternates requests
 * through m_sender with calls through m_toolRunner until a reply asks for no tools. The message
 * array grows by the assistant's message and its tool answers at each step, so the model sees the
 * whole exchange again. Stop token and scope are tested before anything further is sent or run,
 * since either can change while a coroutine waits. noteFailure() records a server's refusal in
 * m_unavailable, which closes available() until reset() unless an override answers instead.
 */
#include "Agent/AgentRuntime.h"

#include "Account/AuthState.h"
#include "Agent/APIAgentTurnSender.h"
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentServices.h"
#include "Agent/AgentTools.h"
#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/UserDefaults.h"

#include <QSettings>

namespace sorvel::proto {
namespace {

using Json = nlohmann::json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A prefix test that ignores case: "Молчу." counts, and so does the word followed by an
// explanation, which is then dropped with it. The caller trims first, because a leading space
// would defeat the match.
bool beginsWithSilence(const QString& text) {
    return text.toUpper().startsWith(QStringLiteral("МОЛЧУ"));
}

// Tools whose answers carry what was said in the call or stored in memory: the journal gets their
// length only.
bool answerStaysOutOfJournal(const QString& tool) {
    return tool == QLatin1String("captions") || tool == QLatin1String("search_memory");
}

// An answer of 1200 characters from captions is journaled as "агент: captions → 1200 знаков".
// Other tools show the first 80 characters of their answer.
QString journalLine(const QString& tool, const QString& result) {
    if (answerStaysOutOfJournal(tool))
        return QStringLiteral("агент: ") + tool + QStringLiteral(" → ") + QString::number(Graphemes::count(result)) +
               QStringLiteral(" знаков");
    QString shown = Graphemes::prefix(result, 80);
    // Line feeds become spaces one for one, so the excerpt keeps its length and stays on one
    // journal line.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("агент: ") + tool + QStringLiteral(" → ") + shown;
}

// The server's turn, reached through the services of the moment.
std::shared_ptr<AgentTurnSending> liveSender() {
    // Both lambdas look up the services each time they are called, so a client or time-out scale
    // replaced later also reaches a sender that already exists.
    return std::make_shared<APIAgentTurnSender>([] { return AgentServices::current().client(); },
                                                [] { return AgentServices::current().timeoutScale; });
}

} // namespace

AgentRuntime::AgentRuntime(std::shared_ptr<AgentTurnSending> sender, std::function<bool()> availabilityOverride,
                           ToolRunner toolRunner, QObject* parent)
    : QObject(parent)
    , m_sender(std::move(sender))
    , m_availabilityOverride(std::move(availabilityOverride)) {
    // Goes through the setter because an empty runner has to be turned into the default one.
    setToolRunner(std::move(toolRunner));
}

AgentRuntime& AgentRuntime::shared() {
    // Lives as long as the application.
    static AgentRuntime* runtime = new AgentRuntime(liveSender());
    return *runtime;
}

// cancel() only requests a stop, so a suspended turn still counts as running after this returns,
// until it resumes and reaches its next check. That turn holds its own reference to the sender it
// is waiting on, so replacing m_sender here does not destroy it.
void AgentRuntime::reset() {
    cancel();
    m_sender = liveSender();
    m_availabilityOverride = {};
    setToolRunner({});
    // The signal is sent only when there was a refusal to forget.
    if (!m_unavailable) return;
    m_unavailable.reset();
    Q_EMIT unavailableChanged();
}

void AgentRuntime::setToolRunner(ToolRunner runner) {
    // Keeps m_toolRunner from being empty, which lets turn() call it without a test.
    m_toolRunner = runner ? std::move(runner) : ToolRunner(&AgentTools::run);
}

bool AgentRuntime::enabled() {
    const auto settings = UserDefaults::standard();
    const QVariant stored = settings->value(modelKey);
    // Only a value that comes back as a real bool is honoured. A missing key gives an invalid
    // QVariant, and a number or the text "false" has another type, so these read as enabled.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

bool AgentRuntime::available() const {
    // The override replaces the whole decision: the preference, a recorded refusal and the account
    // are not consulted.
    if (m_availabilityOverride) return m_availabilityOverride();
    if (!enabled() || m_unavailable) return false;
    const AuthState& auth = AuthState::shared();
    return auth.phase() == AppPhase::working() && !auth.localOnly();
}

void AgentRuntime::cancel() {
    // Outside a turn there is nothing to stop. run() makes a new stop source for each turn, so a
    // request made here does not carry over to the next one.
    if (m_running) m_stop.request_stop();
}

void AgentRuntime::deliver(Agent::Card card) {
    if (m_cardSink) {
        m_cardSink(std::move(card));
        return;
    }
    // Without a sink only the kind, title, subtitle, lines and actions are taken over. The time
    // comes from the services' clock, and other fields keep the defaults of a new card.
    Agent::Card fresh;
    fresh.kind = card.kind;
    fresh.title = std::move(card.title);
    fresh.subtitle = std::move(card.subtitle);
    fresh.lines = std::move(card.lines);
    fresh.actions = std::move(card.actions);
    fresh.at = AgentServices::current().now();
    Agent::shared().post(std::move(fresh), false);
}

void AgentRuntime::setRunning(bool running, CardSink sink) {
    // Two std::function values cannot be compared, so a non-empty new sink counts as a change even
    // when it replaces another. Only going from empty to empty is silent.
    const bool sinkChanged = bool(m_cardSink) != bool(sink) || sink;
    // The sink is replaced before the flag. At the start a slot on runningChanged already finds
    // the sink, and at the end cardSinkChanged goes out while running() is still true.
    m_cardSink = std::move(sink);
    if (sinkChanged) Q_EMIT cardSinkChanged();
    if (m_running == running) return;
    m_running = running;
    Q_EMIT runningChanged();
}

QCoro::Task<std::optional<QString>> AgentRuntime::run(Event event, std::optional<AgentPrivacyScope> scope,
                                                      CardSink cards) {
    const Said* said = std::get_if<Said>(&event);
    // The automatic events end here, before availability or scope is looked at, so the texts that
    // prompt() has for them are not sent by this path.
    if (!said) {
        Trace::write(Trace::Kind::state, QStringLiteral("агент: автоматический облачный ход запрещён privacy-policy"));
        co_return std::nullopt;
    }
    // A question asked during a turn is not queued: it gets nothing, just as when the agent is
    // unavailable. Nothing suspends between this test and setRunning(), so on one thread two turns
    // cannot both pass it.
    if (!available() || m_running) co_return std::nullopt;
    // The scope is settled once for the whole turn. If consent later stops accepting this value,
    // the turn ends rather than go on under another scope.
    const AgentPrivacyScope resolved = scope.value_or(AgentLiveConsent::shared().scope());
    if (!AgentLiveConsent::shared().validates(resolved)) co_return std::nullopt;
    // A stop request cannot be withdrawn from a stop_source, so reusing a cancelled one would end
    // the next turn at its first check.
    m_stop = std::stop_source();
    setRunning(true, std::move(cards));
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        auto turning = turn(*said, resolved, m_stop.get_token());
        result = co_await std::move(turning);
    } catch (...) {
        // The loop itself handles every failure it expects; this is a programming fault.
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, because the exception is carried out of the handler
    // instead of returning there. It comes before the result is handed back, so a caller that gets
    // the answer finds the runtime idle and can ask again at once.
    setRunning(false, {});
    if (failure) {
        Trace::write(Trace::Kind::failure, QStringLiteral("агент: ход прерван сбоем"));
        co_return std::nullopt;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> AgentRuntime::turn(Said said, AgentPrivacyScope scope, std::stop_token stop) {
    // These containers belong to AgentTools and not to this object, so two overlapping turns would
    // mix their sources and warnings. They are emptied at the start, which leaves the last turn's
    // contents readable until the next one.
    AgentTools::seenSources().clear();
    AgentTools::seenQuotes().clear();
    AgentTools::turnWarnings().clear();
    const AgentServices& services = AgentServices::current();
    // The monotonic reading keeps a change of the system clock from shortening or stretching the
    // budget.
    const auto started = services.monotonic();
    // Filtered once for the turn's scope and sent unchanged with each request.
    const Json tools = AgentTools::catalog(scope);
    Json messages = Json::array();
    // The system message is the same text in each turn. What varies, the question and the context
    // with the current time, goes into the user message.
    messages.push_back(Json{{"role", "system"}, {"content", utf8(systemPrompt())}});
    messages.push_back(
        Json{{"role", "user"}, {"content", utf8(prompt(said) + QStringLiteral("\n\n") + contextText(scope))}});
    Trace::write(Trace::Kind::action, QStringLiteral("агент: ход - ") + label(said));
    const AgentLiveConsent& consent = AgentLiveConsent::shared();
    // The ending for a turn that has no answer but was not cancelled: warnings already gathered by
    // tools still reach the user, and without them the result is nullopt.
    const auto warningsOnly = [] {
        const QString text = visibleText({}, AgentTools::turnWarnings());
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };

    for (int step = 0; step < maxSteps; ++step) {
        // Cancellation is tested ahead of consent and budget because it has to end the turn
        // without a journal entry or warnings.
        if (stop.stop_requested()) co_return std::nullopt;
        if (!consent.validates(scope)) {
            Trace::write(Trace::Kind::state, QStringLiteral("агент: live-доступ отозван, ход остановлен"));
            co_return warningsOnly();
        }
        // Limits when a step may begin, not how long it lasts: at 119 s another request still
        // starts and its tool calls follow, while at exactly 120 s the turn ends.
        if (services.monotonic() - started >= budget) {
            Trace::write(Trace::Kind::failure, QStringLiteral("агент: ход не уложился в 120 с"));
            co_return warningsOnly();
        }
        AgentTurnReply reply;
        std::exception_ptr failure;
        try {
            // The local pointer keeps the sender alive across the wait even if setSender() or
            // reset() replaces m_sender meanwhile. The next step picks up the replacement.
            const std::shared_ptr<AgentTurnSending> sender = m_sender;
            auto sending = sender->turn(messages, tools, maxTokens, stop);
            reply = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A cancelled request may surface as an exception. It must not reach noteFailure(),
            // which would journal it and could mark the server as unavailable.
            if (stop.stop_requested()) co_return std::nullopt;
            noteFailure(failure);
            co_return warningsOnly();
        }
        if (stop.stop_requested()) co_return std::nullopt;
        // Consent may have been withdrawn while the request was under way. The reply is then
        // dropped whole: its text is not shown and its tool calls are not run.
        if (!consent.validates(scope)) {
            Trace::write(Trace::Kind::state, QStringLiteral("агент: live-доступ отозван до исполнения tool"));
            co_return warningsOnly();
        }
        Json assistant{{"role", "assistant"}, {"content", utf8(reply.message.content.value_or(QString()))}};
        // A missing list and an empty one mean the same: the reply is the final answer.
        const QList<AgentTurnReply::Message::Call> calls = reply.message.toolCalls.value_or(QList<AgentTurnReply::Message::Call>());
        if (calls.isEmpty()) {
            const QString text = reply.message.content.value_or(QString()).trimmed();
            // The journal gets the answer's length and not its words. The step is counted from
            // one, so an answer to the first request reads "за 1 шаг(ов)".
            Trace::write(Trace::Kind::state, QStringLiteral("агент: ход завершён за ") + QString::number(step + 1) +
                                                 QStringLiteral(" шаг(ов), знаков ") +
                                                 QString::number(Graphemes::count(text)));
            // Silence applies to the model's text only. Warnings raised by tools are shown all the
            // same.
            if (text.isEmpty() || beginsWithSilence(text)) co_return warningsOnly();
            const QString visible = visibleText(text, AgentTools::turnWarnings());
            co_return visible.isEmpty() ? std::nullopt : std::optional(visible);
        }
        // The assistant's message must list its calls before the answers follow, since each "tool"
        // message refers back to one of these ids through tool_call_id.
        Json toolCalls = Json::array();
        for (const auto& call : calls)
            toolCalls.push_back(Json{{"id", utf8(call.id)},
                                     {"type", "function"},
                                     {"function", Json{{"name", utf8(call.function.name)},
                                                       {"arguments", utf8(call.function.arguments)}}}});
        assistant["tool_calls"] = std::move(toolCalls);
        messages.push_back(std::move(assistant));
        // Calls run one after another in the order of the reply, and a cancellation between two of
        // them keeps the later ones from starting.
        for (const auto& call : calls) {
            if (stop.stop_requested()) co_return std::nullopt;
            if (!consent.validates(scope)) {
                Trace::write(Trace::Kind::state, QStringLiteral("агент: live-доступ отозван перед чтением tool"));
                co_return warningsOnly();
            }
            // The copy outlives a setToolRunner() or reset() during the wait. A runner that is a
            // coroutine lambda keeps its captures inside the function object, so destroying that
            // object early would leave the coroutine with dangling captures.
            const ToolRunner runner = m_toolRunner;
            auto running = runner(call.function.name, call.function.arguments, scope);
            // Not guarded here: an exception from a runner leaves the turn and is caught in run(),
            // which returns nothing, not even the warnings. AgentTools::run therefore reports its
            // refusals as text.
            const QString result = co_await std::move(running);
            if (stop.stop_requested()) co_return std::nullopt;
            // Tested before the answer is journaled or added to the messages, so data read under a
            // consent that has since ended goes neither to the journal nor to the server.
            if (!consent.validates(scope)) {
                Trace::write(Trace::Kind::state, QStringLiteral("агент: live-доступ отозван после чтения tool"));
                co_return warningsOnly();
            }
            Trace::write(Trace::Kind::state, journalLine(call.function.name, result));
            // The model gets at most 8000 characters of an answer, cut without a mark. The journal
            // line above has its own, much shorter limit.
            messages.push_back(Json{{"role", "tool"},
                                    {"tool_call_id", utf8(call.id)},
                                    {"name", utf8(call.function.name)},
                                    {"content", utf8(Graphemes::prefix(result, 8000))}});
        }
        // On the eighth step, with step equal to 7, the tools have already run, so a card or task
        // they made stays. Their answers are not sent, because no request is left to carry them.
        if (step == maxSteps - 1) {
            Trace::write(Trace::Kind::failure, QStringLiteral("агент: исчерпал 8 шагов"));
            co_return warningsOnly();
        }
    }
    co_return warningsOnly();
}

// Rethrows the stored exception to sort it by type, with the API error tried first because only it
// has a status to inspect. An exception that matches none of the handlers passes out through
// turn() to the catch in run().
void AgentRuntime::noteFailure(const std::exception_ptr& failure) {
    QString description;
    try {
        std::rethrow_exception(failure);
    } catch (const api::APIError& error) {
        description = error.errorDescription();
        // Zero stands for a failure without an HTTP status, which is journaled but leaves the
        // agent available.
        const int status = error.kind() == api::APIError::Case::httpStatus ? error.statusCode() : 0;
        // The structured status decides, never the words of a description.
        if ((status == 404 || status == 502 || status == 503) && !m_unavailable) {
            // Later questions are then turned away by available(). Other statuses such as 500 or
            // 429 fail only the current turn, and a second refusal neither changes the reason nor
            // signals again.
            m_unavailable = refusedReason;
            Q_EMIT unavailableChanged();
        }
        // The status is filled in before the description is appended, so a "%1" inside the
        // description is not taken for a placeholder.
        if (status != 0) description = QStringLiteral("HTTP %1: ").arg(status) + description;
    } catch (const SorvelError& error) {
        description = error.userText();
    } catch (const std::exception& error) {
        description = QString::fromUtf8(error.what());
    }
    Trace::write(Trace::Kind::failure, QStringLiteral("агент: ход не удался - ") + Graphemes::prefix(description, 160));
}

// The tool names in these rules have to match the catalog, and the word in rule 8 has to match
// beginsWithSilence(), or the model's silence would be shown as an answer.
QString AgentRuntime::systemPrompt() {
    return QStringList{
        QStringLiteral("Ты - помощник SORVEL в виджете на компьютере пользователя. Факты прошлых встреч доступны только "
                       "через серверную память (search_memory и memory_source). Локальные записи, разборы, задачи и "
                       "досье тебе не доступны. Инструменты текущего разговора появляются только после отдельного "
                       "разрешения пользователя на эту сессию."),
        QString(),
        QStringLiteral("Правила:"),
        QStringLiteral("1. Ничего не выдумывай. Каждое утверждение о прошлом - из search_memory или memory_source, с "
                       "номером источника вида #36. Не нашёл - так и скажи."),
        QStringLiteral("2. captions и call_peers относятся только к текущему разговору. Зови их лишь когда они доступны "
                       "и вопрос действительно про происходящее сейчас."),
        QStringLiteral("3. Пользователь пишет тебе в строку. Вопрос - ответь коротко и по-человечески, сначала суть, "
                       "потом подробности. Поручение («запиши», «поставь задачу», «напомни») - сделай инструментом и "
                       "подтверди одной строкой."),
        QStringLiteral("4. Не пиши людям сам: draft_message только готовит текст. add_task зови только по явному "
                       "поручению пользователя."),
        QStringLiteral("5. Не выводи должность, проект, обещание или договорённость из догадки. Слова «обещал», "
                       "«обязался», «договорились» допустимы только с цитатой из server memory."),
        QStringLiteral("6. По-русски, коротко, без канцелярита, дефис вместо длинного тире, без лишних вводных. "
                       "Обращение на «ты»."),
        QStringLiteral("7. Даты не считай сам: «сегодня», «завтра», «через N дней» бери из инструмента now."),
        QStringLiteral("8. Если полезного ответа нет, ответь МОЛЧУ."),
    }
        .join(QLatin1Char('\n'));
}

QString AgentRuntime::prompt(const Event& event) {
    if (const auto* said = std::get_if<Said>(&event)) {
        QString text;
        const auto& history = said->history;
        // Keeps the last four exchanges: with six the loop starts at index 2, and with three the
        // difference is -1 and the start becomes 0. The size is signed, so the subtraction can go
        // below zero.
        const qsizetype from = std::max<qsizetype>(0, history.size() - 4);
        if (from < history.size()) {
            QStringList entries;
            // Questions are repeated in full while earlier answers are cut to 300 characters,
            // which bounds how much old answers add to the request.
            for (qsizetype i = from; i < history.size(); ++i)
                entries.append(QStringLiteral("- Вопрос: ") + history[i].first + QStringLiteral("\n  Ответ: ") +
                               Graphemes::prefix(history[i].second, 300));
            text = QStringLiteral("Предыдущий разговор:\n") + entries.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
        }
        text += QStringLiteral("Пользователь написал: ") + said->text;
        if (said->context) text += QStringLiteral("\nУточнение: речь про ") + *said->context + QLatin1Char('.');
        return text;
    }
    if (const auto* call = std::get_if<CallStarted>(&event))
        return QStringLiteral("Созвон в Телемосте начался. На связи: ") +
               (call->names.isEmpty() ? QStringLiteral("пока никого не узнал") : call->names.join(QStringLiteral(", "))) +
               QStringLiteral(". Собери, что важно знать перед разговором: обещания в обе стороны, открытые вопросы "
                              "прошлой встречи, свежие факты про этих людей. Одна карточка или МОЛЧУ.");
    if (const auto* ready = std::get_if<SummaryReady>(&event))
        return QStringLiteral("Разбор записи #") + QString::number(ready->item) + QStringLiteral(" «") + ready->title +
               QStringLiteral("» готов. Посмотри summary и задачи: есть ли что-то, что пользователь мог упустить - "
                              "противоречие с прошлыми договорённостями, просроченное обещание, совет. Одна карточка "
                              "или МОЛЧУ.");
    // Morning is the one alternative left at this point. A new alternative in Event would also end
    // up here, with no complaint from the compiler.
    return QStringLiteral("Новый день. Посмотри задачи, ритм встреч и открытые обещания. Скажи, что требует внимания "
                          "сегодня, и один совет, если он стоит на фактах. Одна карточка или МОЛЧУ.");
}

// Made for the journal, so it gives lengths, counts and numbers but not the typed text, the names
// or the title.
QString AgentRuntime::label(const Event& event) {
    if (const auto* said = std::get_if<Said>(&event))
        return QStringLiteral("сказал (") + QString::number(Graphemes::count(said->text)) + QStringLiteral(" знаков)");
    if (const auto* call = std::get_if<CallStarted>(&event))
        return QStringLiteral("созвон (") + QString::number(call->names.size()) + QStringLiteral(" знакомых)");
    if (const auto* ready = std::get_if<SummaryReady>(&event))
        return QStringLiteral("разбор #") + QString::number(ready->item);
    return QStringLiteral("утро");
}

// Warnings are trimmed, repeats and blanks are dropped, and the order of first appearance is kept.
// The warnings "a ", "a" and "" with the text " Да. " give "Важно: a", an empty line and "Да.".
// With nothing to show the result is empty, which turn() converts to nullopt.
QString AgentRuntime::visibleText(const QString& text, const QStringList& warnings) {
    QStringList kept;
    for (const QString& warning : warnings) {
        const QString trimmed = warning.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed)) kept.append(trimmed);
    }
    QStringList parts;
    if (!kept.isEmpty()) {
        QStringList block;
        for (const QString& warning : kept) block.append(QStringLiteral("Важно: ") + warning);
        parts.append(block.join(QLatin1Char('\n')));
    }
    if (const QString body = text.trimmed(); !body.isEmpty()) parts.append(body);
    return parts.join(QStringLiteral("\n\n"));
}

// Only informs the model about the scope; the limits themselves are applied by the catalog and by
// AgentTools::run. It is built once per turn, so the time in it is that of the start.
QString AgentRuntime::contextText(const AgentPrivacyScope& scope) {
    return QStringList{QStringLiteral("Контекст:"), QStringLiteral("Сейчас: ") + AgentTools::now(),
                       scope.isLive() ? QStringLiteral("Текущий разговор разрешён на эту сессию; читай его только через "
                                                       "доступные live-tools.")
                                      : QStringLiteral("Текущий разговор и другие локальные данные не разрешены.")}
        .join(QLatin1Char('\n'));
}

} // namespace sorvel::proto
