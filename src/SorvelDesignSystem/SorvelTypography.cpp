/*
 * Builds the design system's fonts from face names. A name is split into family, weight and slant,
 * and then gets a list of fallback families that ends with a Cyrillic one. The resolution
 * functions decide on names alone, so that choice can be compared without making a font. The
 * current serif or sans choice is shared state behind a mutex; displayItalic reads it, while
 * display takes the choice as an argument.
 */
#include "SorvelDesignSystem/SorvelTypography.h"

#include "SorvelDesignSystem/SorvelFontRegistry.h"

#include <QFontDatabase>
#include <QMutex>

namespace sorvel::design::SorvelTypography {

namespace {

struct SorvelFontChoiceState {
    QMutex lock;
    SorvelFontChoice choice = SorvelFontChoice::serif;
};

// Created on first use, so it is ready even for calls made during static initialisation.
SorvelFontChoiceState& choiceState() {
    static SorvelFontChoiceState state;
    return state;
}

struct Face {
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// Face names are PostScript names ("Family-Style") or plain family names ("Georgia").
Face faceOf(const QString& name) {
    const qsizetype dash = name.lastIndexOf(u'-');
    // A name without a dash is a family as it stands, in normal weight and upright.
    if (dash < 0) return {name};
    QString family = name.left(dash);
    // The registered family has a space the face name lacks: "InstrumentSans" becomes "Instrument
    // Sans", with the space after the ten letters of "Instrument".
    if (family.startsWith(QLatin1String("Instrument"))) family.insert(10, u' ');
    const QString style = name.mid(dash + 1);
    if (style == QLatin1String("Medium")) return {family, QFont::Medium};
    if (style == QLatin1String("SemiBold")) return {family, QFont::DemiBold};
    if (style == QLatin1String("Bold")) return {family, QFont::Bold};
    // "Regular" and unknown styles end up here as normal and upright.
    return {family, QFont::Normal, style == QLatin1String("Italic")};
}

QFont cascadeFont(const QString& faceName, double size, const QStringList& cascade, bool systemFallback,
                  const QString& cyrillic) {
    QFont font = faceFont(faceName, size);
    // Order matters, since Qt tries the families from first to last: the face itself, then the
    // cascade, then Cyrillic.
    QStringList families{font.family()};
    for (const QString& name : cascade)
        families << faceOf(name).family;
    // The bundled faces have no Cyrillic letters: Russian text takes them from the packaged face.
    families << cyrillic;
    font.setFamilies(families);
    if (!systemFallback) font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

} // namespace

QString bodyFontNameFor(QFont::Weight weight) {
    if (weight >= QFont::DemiBold) return bodySemiBoldFontName;
    if (weight == QFont::Medium) return bodyMediumFontName;
    return bodyFontName;
}

// The weight is ignored because there is one upright display face.
QString displayFontNameFor(QFont::Weight) {
    return displayFontName;
}

SorvelFontResolution displayResolution(QFont::Weight weight, SorvelFontChoice choice) {
    // Sans display text borrows the body faces, so here the weight counts; the serif branch below
    // ignores it.
    if (choice == SorvelFontChoice::sans) return {bodyFontNameFor(weight), {}, true};
    return {displayFontName, displayWebCascadeFontNames, false};
}

SorvelFontResolution displayItalicResolution(SorvelFontChoice choice) {
    if (choice == SorvelFontChoice::sans) return {bodyItalicFontName, {}, true};
    return {displayItalicFontName, displayItalicWebCascadeFontNames, false};
}

std::optional<QFont> resolvedFont(const SorvelFontResolution& resolution, double size) {
    const QStringList families = QFontDatabase::families();
    QStringList names{resolution.fontName};
    names << resolution.cascadeFontNames;
    for (const QString& name : names) {
        // Only the family is looked up, not the weight or slant. The font returned names that
        // single family and carries no cascade.
        if (families.contains(faceOf(name).family)) return faceFont(name, size);
    }
    return std::nullopt;
}

QFont faceFont(const QString& faceName, double size) {
    const Face face = faceOf(faceName);
    // The size below is rounded to whole pixels and kept at 1 or more, since Qt rejects pixel
    // sizes of zero or less: 13.6 gives 14, and 0 gives 1.
    QFont font(face.family);
    // Sizes are points of a 1:1 logical pixel grid, as on the views' own scale.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(face.weight);
    font.setItalic(face.italic);
    return font;
}

QFont body(double size, QFont::Weight weight) {
    return cascadeFont(bodyFontNameFor(weight), size, {}, true, SorvelFontRegistry::cyrillicSansFamily());
}

QFont display(double size, QFont::Weight weight, SorvelFontChoice choice) {
    const SorvelFontResolution r = displayResolution(weight, choice);
    // The Cyrillic face follows the choice, so mixed text stays all sans or all serif.
    const QString cyrillic = choice == SorvelFontChoice::sans ? SorvelFontRegistry::cyrillicSansFamily()
                                                              : SorvelFontRegistry::cyrillicSerifFamily();
    return cascadeFont(r.fontName, size, r.cascadeFontNames, r.includesSystemCascade, cyrillic);
}

QFont displayItalic(double size) {
    // Read once, so the face and its Cyrillic fallback agree even if another thread changes the
    // choice meanwhile.
    const SorvelFontChoice choice = currentFontChoice();
    const SorvelFontResolution r = displayItalicResolution(choice);
    const QString cyrillic = choice == SorvelFontChoice::sans ? SorvelFontRegistry::cyrillicSansFamily()
                                                              : SorvelFontRegistry::cyrillicSerifFamily();
    return cascadeFont(r.fontName, size, r.cascadeFontNames, r.includesSystemCascade, cyrillic);
}

QFont bodyItalic(double size) {
    return cascadeFont(bodyItalicFontName, size, {}, true, SorvelFontRegistry::cyrillicSansFamily());
}

// Named faces without a cascade still need Cyrillic letters from somewhere on Linux.
QFont label(double size, QFont::Weight weight) {
    return cascadeFont(bodyFontNameFor(weight), size, {}, true, SorvelFontRegistry::cyrillicSansFamily());
}

QFont serif(double size) {
    return cascadeFont(serifFontName, size, {}, true, SorvelFontRegistry::cyrillicSerifFamily());
}

SorvelFontChoice currentFontChoice() {
    // The lock is held until the value has been copied out. The setter takes the same lock, but
    // does not update fonts already made.
    QMutexLocker locker(&choiceState().lock);
    return choiceState().choice;
}

void setCurrentFontChoice(SorvelFontChoice choice) {
    QMutexLocker locker(&choiceState().lock);
    choiceState().choice = choice;
}

} // namespace sorvel::design::SorvelTypography
