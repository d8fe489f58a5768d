#pragma once

#include "HttpMessages.h"

#include <QDateTime>
#include <QHash>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

namespace sorvel::doubles {

// The account's AI work metered in a session window and a weekly window, as "/api/limits" reports
// it and as the server refuses work past either allowance (402 "limit_reached"). A window opens
// at the first charge after the previous one ended. Not thread-safe: its owner serialises calls.
class UsageMeter {
public:
    struct Allowance {
        double session = 100;
        double weekly = 1000;
        std::chrono::seconds sessionLength{5 * 3600};
        std::chrono::seconds weekLength{7 * 24 * 3600};
        QString plan = QStringLiteral("dev");
    };

    // The default allowance on the real clock.
    UsageMeter();
    UsageMeter(Allowance allowance, std::function<QDateTime()> now);

    // The report of "/api/limits" for the account.
    [[nodiscard]] nlohmann::json report(const QString& account) const;
    // Takes credits for work, or gives the refusal when either window has too little left.
    std::optional<HttpResponse> charge(const QString& account, double credits);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    struct Window {
        QDateTime start;
        double used = 0;
    };
    struct Usage {
        Window session;
        Window week;
    };

    [[nodiscard]] Window current(const Window& window, std::chrono::seconds length) const;

    Allowance m_allowance;
    std::function<QDateTime()> m_now;
    QHash<QString, Usage> m_usage;
};

} // namespace sorvel::doubles
