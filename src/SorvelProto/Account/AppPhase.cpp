/*
 * Turns a window phase into its journal text.
 */
#include "AppPhase.h"

namespace sorvel::proto {

QString AppPhase::text() const {
    switch (kind) {
    case Case::checking:
        return QStringLiteral("checking");
    case Case::signedOut:
        return QStringLiteral("signedOut");
    case Case::signInFailed:
        // The message is inserted as it is, without escaping any quotes inside it. The other
        // phases ignore the message field.
        return QStringLiteral("signInFailed(\"") + message + QStringLiteral("\")");
    case Case::working:
        return QStringLiteral("working");
    case Case::empty:
        return QStringLiteral("empty");
    }
    return {};
}

} // namespace sorvel::proto
