/*
 * Words a separation error twice: for the user, where technical reasons are replaced, and for the
 * trace, where the reason is kept in full.
 */
#include "MeetingDiarizationError.h"

#include "SorvelAPI/APIErrorPresentation.h"

namespace sorvel::meetings {

QString MeetingDiarizationError::errorDescription() const {
    switch (m_case) {
    case Case::emptySegments:
        return QStringLiteral(
            "Не удалось различить спикеров в этой записи. Расшифровка сохранится без имён.");
    case Case::unavailable:
        // Lower case is used for the check only; the reason is returned as spelled. An empty or
        // technical one falls to the generic sentence.
        if (!m_reason.isEmpty() && !api::APIErrorPresentation::isTechnicalMessage(m_reason.toLower()))
            return m_reason;
        break;
    }
    return QStringLiteral("Не удалось разделить запись по спикерам. Расшифровка сохранится без имён.");
}

QString MeetingDiarizationError::traceText() const {
    return m_case == Case::emptySegments ? QStringLiteral("MeetingDiarizationError.emptySegments")
                                         : QStringLiteral("MeetingDiarizationError.unavailable: ") + m_reason;
}

} // namespace sorvel::meetings
