/*
 * Supplies the captions panel's wording and its top-left corner through static rules, which C++
 * calls directly and QML reaches through one shared object.
 */
#include "CaptionsText.h"

#include <QQmlEngine>
#include <cmath>

namespace sorvel::proto {

CaptionsText::CaptionsText(QObject* parent)
    : QObject(parent) {}

CaptionsText& CaptionsText::shared() {
    static CaptionsText* text = new CaptionsText(nullptr);
    return *text;
}

CaptionsText* CaptionsText::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would own the singleton and delete it, although shared() keeps
    // handing it out.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

QString CaptionsText::line(const QString& visible) {
    return visible.isEmpty() ? QStringLiteral("Слушаю") : visible;
}

QString CaptionsText::consentLabel(bool allowed) {
    return allowed ? QStringLiteral("AI ВИДИТ · ВЫКЛЮЧИТЬ") : QStringLiteral("AI НЕ ВИДИТ");
}

QPoint CaptionsText::panelOrigin(const QRect& available) {
    // For an area of 1920 x 1040 at 0,0 the centre is 960, so x is 960 - 360 = 600 and y is 1040 -
    // 72 - 132 = 836.
    const double centre = available.x() + available.width() / 2.0;
    return {int(std::lround(centre - panelWidth / 2.0)),
            available.y() + available.height() - bottomInset - panelHeight};
}

} // namespace sorvel::proto
