// One title from the local model: the request, the exchange, and what a failed exchange tells
// the user (the answer and its cleaning are in AutoTitleText.cpp).

#include "SorvelAPI/NetworkReplyExchange.h"
#include "SorvelAPI/URLError.h"
#include "SorvelProto/LocalModel/LocalModel.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelStorage/JsonCodec.h"

#include <QCoroSignal>
#include <QNetworkReply>
#include <QSet>
#include <algorithm>

namespace sorvel::proto {
namespace {

const QString instruction = QStringLiteral(
    "Ты называешь записи так, как называют документы: строго и по делу. Ниже - куски одной встречи, взятые "
    "равномерно от начала до конца. Назови главную тему: о чём говорили дольше всего и что решили. Слово, "
    "прозвучавшее один раз, темой не является. Правила: одна строка, не длиннее 5 слов, по-русски. Начинай с "
    "темы существительным, затем через двоеточие - суть: что решили или о чём договорились. Сохраняй имена, "
    "числа и сроки. Без разговорных оборотов, без глаголов в личной форме, без кавычек и точки в конце. "
    "Ничего "
    "кроме названия не пиши.");

// Three worked examples: what the model is shown, and what it should answer.
const std::pair<QString, QString> examples[] = {
    {QStringLiteral(
         "Спикер 1: По смете подрядчик просит на двести тысяч больше. Спикер 2: Тогда режем отделку "
         "и переносим сроки на май."),
     QStringLiteral("Смета подрядчика: плюс 200 тысяч")},
    {QStringLiteral("Спикер 1: Дети идут в новую школу с сентября. Спикер 2: Надо успеть подать документы до "
                    "двадцатого."),
     QStringLiteral("Перевод детей: документы до 20-го")},
    {QStringLiteral(
         "Спикер 1: Клиент недоволен сроками по сайту. Спикер 2: Предложим скидку десять процентов и "
         "запуск через две недели."),
     QStringLiteral("Сроки сайта: скидка 10 процентов")},
};

} // namespace

QByteArray AutoTitle::Body::encoded() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Message& message : messages)
        list.push_back({{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    const nlohmann::ordered_json object{
        {"model", model.toStdString()},
        {"messages", std::move(list)},
        {"temperature", temperature},
        {"max_tokens", max_tokens},
        {"chat_template_kwargs", {{"enable_thinking", chat_template_kwargs.enable_thinking}}}};
    return QByteArray::fromStdString(object.dump());
}

double AutoTitle::temperature(int offered, int attempt) {
    return std::min(1.2, (0.15 * offered + 0.2) + 0.3 * attempt);
}

AutoTitle::Body AutoTitle::body(const QString& about, const QStringList& avoiding, int attempt) {
    QString system = instruction;
    if (!avoiding.isEmpty()) {
        QStringList wrapped;
        for (const QString& title : avoiding)
            wrapped.append(QStringLiteral("«") + title + QStringLiteral("»"));
        system += QStringLiteral("\n\nЭти названия уже предлагались, придумай другое: ") +
                  wrapped.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    Body body;
    body.model = QStringLiteral("local");
    body.messages.append({QStringLiteral("system"), system});
    for (const auto& [user, assistant] : examples) {
        body.messages.append({QStringLiteral("user"), user});
        body.messages.append({QStringLiteral("assistant"), assistant});
    }
    body.messages.append({QStringLiteral("user"), about});
    body.temperature = temperature(int(avoiding.size()), attempt);
    body.max_tokens = 48;
    return body;
}

QString AutoTitle::explain(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalModelFailure& failure) {
        return failure.errorDescription();
    } catch (const SorvelError& other) {
        // The server went away before or during the answer: worth another try.
        if (other.domain() == QLatin1String("NSURLErrorDomain") &&
            (other.code() == api::URLError::cannotConnectToHost ||
             other.code() == api::URLError::networkConnectionLost))
            return QStringLiteral("Модель не отозвалась - попробуй ещё раз");
    } catch (...) {
    }
    return QStringLiteral("Модель не ответила");
}

QCoro::Task<QString> AutoTitle::ask(QPointer<LocalModel> model, QString about, QStringList avoiding,
                                    int attempt) {
    if (!model) throw LocalModelFailure::silent();
    auto leasing = model->port(false);
    // Held to the end of the exchange, so the server is neither stopped nor replaced under it.
    const LocalModel::Lease lease = co_await leasing;
    api::APIRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(lease.port()));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + lease.key()}};
    request.body = body(about, avoiding, attempt).encoded();
    request.timeoutInterval = 60;
    api::NetworkReplyExchange exchange(request);
    if (!exchange.reply()->isFinished()) {
        auto finished = qCoro(exchange.reply(), &QNetworkReply::finished);
        co_await finished;
    }
    // Any status: whatever body decodes is the answer.
    if (exchange.failedBelowHTTP()) throw exchange.error();
    const Answer answer = Answer::decode(exchange.reply()->readAll());
    co_return clean(answer.contents.isEmpty() ? QString() : answer.contents.first());
}

QCoro::Task<std::optional<QString>> AutoTitle::choose(QPointer<LocalModel> model,
                                                      std::function<QString(int attempt)> excerptFor,
                                                      QStringList avoid) {
    for (int attempt = 0;; ++attempt) {
        auto asking = ask(model, excerptFor(attempt), avoid, attempt);
        const QString title = co_await asking;
        if (!title.isEmpty() && !avoid.contains(title)) co_return title;
        // The third answer stands even when it repeats an earlier title; an empty one never does.
        if (attempt == 2) co_return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    }
}

} // namespace sorvel::proto
