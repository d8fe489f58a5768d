#pragma once

#include "Limits.h"

#include <nlohmann/json.hpp>

namespace sorvel::proto {

// Every usage question about AI work, answered from the usage windows at the moment of asking.
// Unknown windows allow everything and are never low. Main thread.
class PlanLimits : public QObject {
    Q_OBJECT
public:
    enum class Work { summary, question, recording };

    // A refusal of AI work for lack of volume (HTTP 402, "error": "limit_reached").
    struct Refusal {
        bool session = false;
        std::optional<QDateTime> resetsAt;
        bool tooBig = false;

        // Nothing when the body is no limit refusal.
        static std::optional<Refusal> fromJson(const nlohmann::json& body);
        [[nodiscard]] QString text(const QDateTime& now = QDateTime::currentDateTime(),
                                   const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

        friend bool operator==(const Refusal&, const Refusal&) = default;
    };

    static PlanLimits& shared();

    static double cost(Work work);
    // The word form of the kind for n, by the Russian counting rule.
    static QString plural(Work work, qint64 n);

    [[nodiscard]] bool allows(Work work, int minutes = 0) const;
    [[nodiscard]] bool isLow() const;
    [[nodiscard]] double sessionLeft() const;
    [[nodiscard]] double weekLeft() const;
    // "хватит примерно на N <form>", or nothing when not even one piece fits.
    [[nodiscard]] std::optional<QString> roughly(Work work) const;

    // "сегодня в HH:mm", "завтра в HH:mm" or "в <weekday> в HH:mm".
    static QString returns(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime(),
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

private:
    PlanLimits() = default;
};

} // namespace sorvel::proto
