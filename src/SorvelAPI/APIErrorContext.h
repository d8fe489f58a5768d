#pragma once

#include <QString>
#include <optional>

namespace sorvel::api {

// What the user was doing when a call failed, for the wording of the failure.
struct APIErrorContext {
    // An infinitive phrase completing "Сессия истекла. Войди заново, чтобы ".
    std::optional<QString> action;
    // Shown when the status has no sentence of its own and the body offers nothing showable.
    QString defaultMessage;
    // Shown for 403.
    std::optional<QString> forbidden;

    // No action, the generic message, no 403 sentence.
    static APIErrorContext standard();

    friend bool operator==(const APIErrorContext&, const APIErrorContext&) = default;
};

} // namespace sorvel::api
