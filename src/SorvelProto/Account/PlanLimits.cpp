/*
 * Answers whether AI work may go ahead, roughly how much still fits and when it can resume. The
 * answers are computed from the shared Limits on each call, so no second copy can go stale.
 * Refusal is separate: it is read from the server's JSON body and carries its own reset time,
 * which its text words through returns.
 */
#include "PlanLimits.h"

#include "SorvelProto/Design/RussianPlural.h"

#include <QRegularExpression>
#include <cmath>

namespace sorvel::proto {
namespace {

// A zone designator is required and a fraction is not allowed.
std::optional<QDateTime> parseWholeSecondDate(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // Accepts "2025-03-01T10:00:00+03:00" but not the same time with ".5" seconds or without a
    // zone. Without this check a text lacking a zone would be read as local time.
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks digits only, so month 13 gets this far and is rejected here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

double numberOrZero(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    // The type is checked before get, which would throw on a string. A missing or non-numeric
    // field reads as 0.
    return it != body.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

PlanLimits& PlanLimits::shared() {
    static PlanLimits* limits = new PlanLimits;
    return *limits;
}

// The estimated share of a full window that one piece of work takes, on the same 0 to 1 scale as
// the remaining shares.
double PlanLimits::cost(Work work) {
    switch (work) {
    case Work::summary:
        return 0.08;
    case Work::question:
        return 0.015;
    case Work::recording:
        return 0.12;
    }
    return 1;
}

QString PlanLimits::plural(Work work, qint64 n) {
    // Rows are indexed by the value of Work, so their order must follow the enum. The columns are
    // the forms for one, few and many.
    static const QString forms[3][3] = {
        {QStringLiteral("разбор"), QStringLiteral("разбора"), QStringLiteral("разборов")},
        {QStringLiteral("вопрос"), QStringLiteral("вопроса"), QStringLiteral("вопросов")},
        {QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")}};
    const auto& words = forms[static_cast<int>(work)];
    return RussianPlural::form(n, words[0], words[1], words[2]);
}

// Kind and minutes don't affect the answer: any remainder above 0 allows the work, even one
// smaller than its cost.
bool PlanLimits::allows(Work, int) const {
    const Limits& limits = Limits::shared();
    return !limits.known() || limits.leftShare() > 0;
}

bool PlanLimits::isLow() const {
    const Limits& limits = Limits::shared();
    const double left = limits.leftShare();
    // An exhausted window isn't low: the range is above 0 and up to 0.2, both ends taken from the
    // tighter window.
    return limits.known() && left > 0 && left <= 0.2;
}

double PlanLimits::sessionLeft() const {
    return Limits::shared().sessionLeft();
}

double PlanLimits::weekLeft() const {
    return Limits::shared().weekLeft();
}

std::optional<QString> PlanLimits::roughly(Work work) const {
    const double left = std::min(sessionLeft(), weekLeft());
    // Rounds down so that it doesn't promise a piece that won't fit: a full window gives 1 / 0.08
    // = 12.5, so 12 summaries. With 0.05 left the quotient is 0.625, which becomes 0 and yields no
    // text.
    const auto n = static_cast<qint64>(std::trunc(left / cost(work)));
    if (n < 1) return std::nullopt;
    return QStringLiteral("хватит примерно на ") + QString::number(n) + QLatin1Char(' ') + plural(work, n);
}

QString PlanLimits::returns(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
    // Both moments are moved to the same zone, then compared by calendar day rather than by
    // elapsed hours. At 23:30, a reset at 00:10 is already "завтра" though it is 40 minutes away.
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today) return QStringLiteral("сегодня ") + Limits::clock(date, zone);
    if (day == today.addDays(1)) return QStringLiteral("завтра ") + Limits::clock(date, zone);
    return QStringLiteral("в ") + Limits::weekday(date, zone) + QLatin1Char(' ') + Limits::clock(date, zone);
}

std::optional<PlanLimits::Refusal> PlanLimits::Refusal::fromJson(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto error = body.find("error");
    // This exact error string is what marks a limit refusal. The fields after it are optional, and
    // a missing or mistyped one leaves a default instead of rejecting the body.
    if (error == body.end() || !error->is_string() || error->get<std::string>() != "limit_reached")
        return std::nullopt;
    Refusal refusal;
    const auto type = body.find("limit_type");
    refusal.session = type != body.end() && type->is_string() && type->get<std::string>() == "session";
    const auto resets = body.find("resets_at");
    if (resets != body.end() && resets->is_string())
        refusal.resetsAt = parseWholeSecondDate(QString::fromStdString(resets->get<std::string>()));
    const double limit = numberOrZero(body, "limit");
    const double used = numberOrZero(body, "used");
    const auto estimate = body.find("estimate_credits");
    if (estimate != body.end() && estimate->is_number()) {
        const double e = estimate->get<double>();
        // Compares the estimate with twice the remaining credits: limit 100 and used 70 leave 30,
        // so an estimate of 80 is too big (60 < 80) and one of 50 is not. A missing limit reads as
        // 0 and keeps the flag false.
        refusal.tooBig = e > 0 && limit > 0 && 2 * (limit - used) < e;
    }
    return refusal;
}

QString PlanLimits::Refusal::text(const QDateTime& now, const QTimeZone& zone) const {
    const QString local =
        QStringLiteral("Запись, расшифровка, имена людей, поиск, правка и экспорт работают как "
                       "обычно и без лимитов - они на этом компьютере.");
    // Without a reset time there is nothing to announce, so just the sentence about local features
    // remains.
    if (!resetsAt) return local;
    return QStringLiteral("Нейросеть снова возьмётся за работу ") + returns(*resetsAt, now, zone) +
           QStringLiteral(". ") + local;
}

} // namespace sorvel::proto
