#include "SorvelProto/Design/TipPlacement.h"

namespace sorvel::proto::TipPlacement {

QString side(const QString& edge, const QRectF& anchor, double contentHeight) {
    if (edge != QLatin1String("bottom")) return edge;
    if (anchor == QRectF() || contentHeight <= 0) return edge;
    return anchor.bottom() + 34 + 12 > contentHeight ? QStringLiteral("top") : edge;
}

QPointF offset(const QString& side, double anchorWidth) {
    if (side == QLatin1String("top")) return {0, -30};
    if (side == QLatin1String("bottom")) return {0, 30};
    if (side == QLatin1String("leading")) return {-(anchorWidth + 8), 0};
    return {anchorWidth + 8, 0};
}

} // namespace sorvel::proto::TipPlacement
