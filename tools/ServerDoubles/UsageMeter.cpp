/*
 * Keeps, per account, when each of two windows started and how much was used in it. No timer
 * closes a window: both report() and charge() pass the stored windows through current(), which
 * replaces an ended one with a blank one. Only charge() and restore() change the stored usage, and
 * save() writes it in the form restore() reads.
 */
#include "UsageMeter.h"

#include "JsonAnswer.h"

namespace sorvel::doubles {
namespace {

using nlohmann::json;

// Spaces around the name and letter case do not matter: " Anna" and "anna" share one meter.
QString key(const QString& account) {
    return account.trimmed().toCaseFolded();
}

// A window that has not opened has no end yet, so its "resets_at" is null.
json windowJson(double limit, double used, const QDateTime& start, std::chrono::seconds length) {
    json window{{"limit", limit}, {"used", used}};
    window["resets_at"] =
        start.isValid() ? json(start.addSecs(length.count()).toUTC().toString(Qt::ISODate).toStdString())
                        : json();
    return window;
}

} // namespace

UsageMeter::UsageMeter()
    : UsageMeter(Allowance(), [] { return QDateTime::currentDateTimeUtc(); }) {}

// The clock is called without a check, so it must hold a callable.
UsageMeter::UsageMeter(Allowance allowance, std::function<QDateTime()> now)
    : m_allowance(std::move(allowance))
    , m_now(std::move(now)) {}

// The end itself is outside the window: five hours opened at 10:00 are over at 15:00 exactly. The
// stored window is left alone; the caller decides whether to keep the result.
UsageMeter::Window UsageMeter::current(const Window& window, std::chrono::seconds length) const {
    if (!window.start.isValid() || window.start.secsTo(m_now()) >= length.count()) return {};
    return window;
}

// Looks the account up by value, so asking about an unknown one reports zero use without creating
// it.
json UsageMeter::report(const QString& account) const {
    const Usage usage = m_usage.value(key(account));
    const Window session = current(usage.session, m_allowance.sessionLength);
    const Window week = current(usage.week, m_allowance.weekLength);
    return json{
        {"plan", m_allowance.plan.toStdString()},
        {"session", windowJson(m_allowance.session, session.used, session.start, m_allowance.sessionLength)},
        {"weekly", windowJson(m_allowance.weekly, week.used, week.start, m_allowance.weekLength)}};
}

std::optional<HttpResponse> UsageMeter::charge(const QString& account, double credits) {
    Usage& usage = m_usage[key(account)];
    usage.session = current(usage.session, m_allowance.sessionLength);
    usage.week = current(usage.week, m_allowance.weekLength);
    // "resets_at" is left out when no window is open, as when a single charge of 150 meets a fresh
    // allowance of 100.
    auto refuse = [&](const char* type, double limit, const Window& window, std::chrono::seconds length) {
        json body{{"error", "limit_reached"},
                  {"limit_type", type},
                  {"limit", limit},
                  {"used", window.used},
                  {"estimate_credits", credits}};
        if (window.start.isValid())
            body["resets_at"] =
                window.start.addSecs(length.count()).toUTC().toString(Qt::ISODate).toStdString();
        return JsonAnswer::of(body, 402);
    };
    // Both limits are tested before either window is charged, so refused work costs nothing. Using
    // up the allowance exactly is allowed: with 95 of 100 used, 5 more pass and 6 are refused. The
    // session is named when both are short.
    if (usage.session.used + credits > m_allowance.session)
        return refuse("session", m_allowance.session, usage.session, m_allowance.sessionLength);
    if (usage.week.used + credits > m_allowance.weekly)
        return refuse("weekly", m_allowance.weekly, usage.week, m_allowance.weekLength);
    // Read once, so windows opened by the same charge start at the same moment.
    const QDateTime now = m_now();
    for (Window* window : {&usage.session, &usage.week}) {
        if (!window->start.isValid()) window->start = now;
        window->used += credits;
    }
    return std::nullopt;
}

// Starts are written in UTC to the whole second, and as an empty string for an unopened window.
// The allowance is not part of the state.
json UsageMeter::save() const {
    json accounts = json::object();
    for (auto it = m_usage.cbegin(); it != m_usage.cend(); ++it) {
        auto windowState = [](const Window& window) {
            return json{{"start", window.start.isValid()
                                      ? window.start.toUTC().toString(Qt::ISODate).toStdString()
                                      : std::string()},
                        {"used", window.used}};
        };
        accounts[it.key().toStdString()] = {{"session", windowState(it->session)},
                                            {"week", windowState(it->week)}};
    }
    return accounts;
}

// Replaces all usage; a state that is no object leaves the meter empty. Account names are taken as
// they stand, so they must already have the form key() gives.
void UsageMeter::restore(const json& state) {
    m_usage.clear();
    if (!state.is_object()) return;
    auto windowFrom = [](const json& value) {
        Window window;
        if (!value.is_object()) return window;
        window.start =
            QDateTime::fromString(QString::fromStdString(value.value("start", std::string())), Qt::ISODate);
        window.used = value.value("used", 0.0);
        return window;
    };
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!it->is_object()) continue;
        m_usage.insert(QString::fromStdString(it.key()), Usage{windowFrom(it->value("session", json())),
                                                               windowFrom(it->value("week", json()))});
    }
}

} // namespace sorvel::doubles
