/*
 * Turns a caught exception into the list's own error value, and that value into the text the user
 * reads.
 */
#include "MeetingListLoadError.h"

#include "SorvelAPI/APIErrorPresentation.h"

namespace sorvel::meetings {

MeetingListLoadError MeetingListLoadError::map(std::exception_ptr error) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const MeetingListLoadFailure& failure) {
        return failure.error();
    } catch (const api::APIError& apiError) {
        return api(apiError);
    } catch (const SorvelError& other) {
        // Only the error's own user text: its technical description never reaches the list.
        return unexpected(other.userText());
    } catch (...) {
        return unexpected({});
    }
}

QString MeetingListLoadError::errorDescription() const {
    if (const auto* error = apiError()) {
        const api::APIErrorContext context{QStringLiteral("открыть встречи"), genericMessage,
                                           QStringLiteral("Нет доступа к встречам.")};
        return api::APIErrorPresentation::userMessage(*error, context);
    }
    const QString& message = *unexpectedMessage();
    // The check gets a lower-cased copy, while the user sees the message in its own case.
    if (!message.isEmpty() && !api::APIErrorPresentation::isTechnicalMessage(message.toLower())) return message;
    return genericMessage;
}

} // namespace sorvel::meetings
