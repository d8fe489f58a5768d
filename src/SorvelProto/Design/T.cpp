/*
 * Builds the text font in two steps: the weight picks a named face, then the Cyrillic family is
 * added behind that face's own.
 */
#include "SorvelProto/Design/T.h"

#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelDesignSystem/SorvelTypography.h"

namespace sorvel::proto::T {

QString faceName(QFont::Weight weight) {
    // Bold and heavier weights also end here, as SemiBold is the heaviest face used.
    if (weight >= QFont::DemiBold) return QStringLiteral("InstrumentSans-SemiBold");
    if (weight == QFont::Medium) return QStringLiteral("InstrumentSans-Medium");
    return QStringLiteral("InstrumentSans-Regular");
}

QFont sans(double size, QFont::Weight weight) {
    QFont font = design::SorvelTypography::faceFont(faceName(weight), size);
    // Order matters: the second family only serves characters the first one lacks.
    font.setFamilies({font.family(), design::SorvelFontRegistry::cyrillicSansFamily()});
    return font;
}

} // namespace sorvel::proto::T
