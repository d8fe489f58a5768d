/*
 * Passes the square icon button's questions to NavRules and turns the enum answers into the
 * strings QML compares, keeping no state of its own.
 */
#include "MainWindow/NavIconRules.h"

#include "MainWindow/NavRules.h"

namespace sorvel::proto {

QString NavIconRules::glyph(const QString& textMark, const QString& designIcon) const {
    switch (NavRules::glyph(!textMark.isEmpty(), !designIcon.isEmpty())) {
    case NavRules::Glyph::textMark: return QStringLiteral("textMark");
    case NavRules::Glyph::designIcon: return QStringLiteral("designIcon");
    // Symbol leaves the switch for the shared return below, which also answers for a value outside
    // the enum; corner() treats none the same way.
    case NavRules::Glyph::symbol: break;
    }
    return QStringLiteral("symbol");
}

QString NavIconRules::corner(bool recording, int badge) const {
    switch (NavRules::corner(recording, badge)) {
    case NavRules::Corner::recordingDot: return QStringLiteral("recordingDot");
    case NavRules::Corner::badge: return QStringLiteral("badge");
    case NavRules::Corner::none: break;
    }
    return QStringLiteral("none");
}

QString NavIconRules::accessibleValue(int badge) const {
    return NavRules::accessibleValue(badge);
}

} // namespace sorvel::proto
