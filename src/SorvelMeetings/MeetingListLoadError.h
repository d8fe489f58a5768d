#pragma once

#include "SorvelAPI/APIError.h"

#include <QString>
#include <exception>
#include <variant>

namespace sorvel::meetings {

// The one error the meetings list holds and reports: a server client failure, or any other
// failure as a text the user may see when it is plain.
class MeetingListLoadError {
public:
    static MeetingListLoadError api(api::APIError error) { return MeetingListLoadError(std::move(error)); }
    static MeetingListLoadError unexpected(QString message) { return MeetingListLoadError(std::move(message)); }

    // A list error unchanged, an APIError wrapped, any other error by its user text (or none).
    static MeetingListLoadError map(std::exception_ptr error);

    [[nodiscard]] const api::APIError* apiError() const { return std::get_if<api::APIError>(&m_value); }
    [[nodiscard]] const QString* unexpectedMessage() const { return std::get_if<QString>(&m_value); }
    // The server's not-found answer (HTTP 404).
    [[nodiscard]] bool isNotFound() const {
        const auto* error = apiError();
        return error && error->kind() == api::APIError::Case::httpStatus && error->statusCode() == 404;
    }
    // The Russian text shown to the user; a technical or empty text falls back to the generic one.
    [[nodiscard]] QString errorDescription() const;

    static inline const QString genericMessage = QStringLiteral("Не удалось загрузить встречи. Попробуй ещё раз.");

    friend bool operator==(const MeetingListLoadError&, const MeetingListLoadError&) = default;

private:
    explicit MeetingListLoadError(std::variant<api::APIError, QString> value)
        : m_value(std::move(value)) {}

    std::variant<api::APIError, QString> m_value;
};

// Thrown with a list error inside, so effects can rethrow it unchanged.
class MeetingListLoadFailure : public std::exception {
public:
    explicit MeetingListLoadFailure(MeetingListLoadError error)
        : m_error(std::move(error)) {}
    [[nodiscard]] const MeetingListLoadError& error() const { return m_error; }
    [[nodiscard]] const char* what() const noexcept override { return "meeting list failure"; }

private:
    MeetingListLoadError m_error;
};

} // namespace sorvel::meetings
