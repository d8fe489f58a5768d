/*
 * Exposes the theme, colours and fonts to QML through one shared object. Colour getters and font
 * functions forward to SorvelColor and SorvelTypography, which hold the theme and the font choice;
 * the object itself stores just the reduce-motion flag. The setters follow one order: reject an
 * unknown or unchanged value, store the new one, then emit the signal that makes bindings read
 * again.
 */
#include "SorvelDesignSystem/SorvelDesign.h"

#include "SorvelDesignSystem/SorvelColor.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelDesignSystem/SorvelTypography.h"
#include "SorvelDesignSystem/SymbolTable.h"

#include <QFontDatabase>
#include <QQmlEngine>

namespace sorvel::design {

namespace {
// A plain cast without a range check; QFont::Weight shares the numeric scale that QML passes, so
// 600 is DemiBold.
QFont::Weight weightOf(int weight) {
    return static_cast<QFont::Weight>(weight);
}
} // namespace

SorvelDesign::SorvelDesign(QObject* parent)
    : QObject(parent) {}

SorvelDesign& SorvelDesign::shared() {
    // Allocated once and not deleted, so the object stays valid while other statics are destroyed
    // at exit.
    static SorvelDesign* instance = new SorvelDesign(nullptr);
    return *instance;
}

SorvelDesign* SorvelDesign::create(QQmlEngine*, QJSEngine*) {
    // An engine owns the singleton object it gets from create unless told otherwise. Without this
    // call it would delete the instance that shared() goes on returning to C++ code.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

QString SorvelDesign::theme() const {
    return rawValue(SorvelColor::currentTheme());
}

void SorvelDesign::setTheme(const QString& raw) {
    const auto theme = sorvelThemeFromRaw(raw);
    // An unknown name leaves the theme as it is and emits nothing, and setting the current theme
    // again does not make the bindings re-evaluate.
    if (!theme || *theme == SorvelColor::currentTheme()) return;
    SorvelColor::setCurrentTheme(*theme);
    // Must come after the store: directly connected bindings run inside this emit and read the
    // theme from SorvelColor. A theme set straight through SorvelColor raises no signal.
    Q_EMIT themeChanged();
}

QColor SorvelDesign::bg() const {
    return SorvelColor::bg();
}
QColor SorvelDesign::bg2() const {
    return SorvelColor::bg2();
}
QColor SorvelDesign::surface() const {
    return SorvelColor::surface();
}
QColor SorvelDesign::ink() const {
    return SorvelColor::ink();
}
QColor SorvelDesign::ink2() const {
    return SorvelColor::ink2();
}
QColor SorvelDesign::ink3() const {
    return SorvelColor::ink3();
}
QColor SorvelDesign::line() const {
    return SorvelColor::line();
}
QColor SorvelDesign::accent() const {
    return SorvelColor::accent();
}
QColor SorvelDesign::accent2() const {
    return SorvelColor::accent2();
}
QColor SorvelDesign::accent3() const {
    return SorvelColor::accent3();
}
QColor SorvelDesign::accent4() const {
    return SorvelColor::accent4();
}
QColor SorvelDesign::accent5() const {
    return SorvelColor::accent5();
}
QColor SorvelDesign::surfaceMixedWithBG2() const {
    return SorvelColor::surfaceMixedWithBG2();
}
QColor SorvelDesign::accentLine() const {
    return SorvelColor::accentLine();
}
QColor SorvelDesign::accent2Line() const {
    return SorvelColor::accent2Line();
}
QColor SorvelDesign::accent3Line() const {
    return SorvelColor::accent3Line();
}
QColor SorvelDesign::accentSoft() const {
    return SorvelColor::accentSoft();
}
QColor SorvelDesign::accent2Soft() const {
    return SorvelColor::accent2Soft();
}
QColor SorvelDesign::accent3Soft() const {
    return SorvelColor::accent3Soft();
}

QString SorvelDesign::fontChoice() const {
    return rawValue(SorvelTypography::currentFontChoice());
}

void SorvelDesign::setFontChoice(const QString& raw) {
    const auto choice = sorvelFontChoiceFromRaw(raw);
    // Same guard as in setTheme. The font functions carry no notify signal, so a binding that
    // calls one re-runs on a new choice only if it also reads a notifying property such as
    // fontChoice.
    if (!choice || *choice == SorvelTypography::currentFontChoice()) return;
    SorvelTypography::setCurrentFontChoice(*choice);
    Q_EMIT fontChoiceChanged();
}

void SorvelDesign::setReduceMotion(bool reduce) {
    if (m_reduceMotion == reduce) return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

QColor SorvelDesign::hex(const QString& text) const {
    return colorFromSorvelHex(text);
}

QColor SorvelDesign::colorMix(const QString& first, double weight, const QString& second) const {
    return SorvelColor::colorMix(first, weight, second);
}

QFont SorvelDesign::body(double size, int weight) const {
    return SorvelTypography::body(size, weightOf(weight));
}
QFont SorvelDesign::bodyItalic(double size) const {
    return SorvelTypography::bodyItalic(size);
}
QFont SorvelDesign::label(double size, int weight) const {
    return SorvelTypography::label(size, weightOf(weight));
}
QFont SorvelDesign::display(double size, int weight) const {
    // The font choice is read at each call and passed on, so a QFont handed out earlier keeps the
    // choice it was made with.
    return SorvelTypography::display(size, weightOf(weight), SorvelTypography::currentFontChoice());
}
QFont SorvelDesign::displayItalic(double size) const {
    return SorvelTypography::displayItalic(size);
}
QFont SorvelDesign::serif(double size) const {
    return SorvelTypography::serif(size);
}

QFont SorvelDesign::system(double size, int weight, bool monospacedDigits) const {
    QFont font =
        QFontDatabase::systemFont(monospacedDigits ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // Qt requires a pixel size above zero, so sizes are rounded and held at 1 or more: 13.5
    // becomes 14, while 0.3 would round to 0 and becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weightOf(weight));
    return font;
}

} // namespace sorvel::design

namespace sorvel::design {
QStringList SorvelDesign::symbolNames() const {
    return SymbolTable::symbolNames();
}

QFont SorvelDesign::tracked(const QFont& font, double spacing) const {
    // Works on a copy, so the caller's font keeps its own spacing. The amount is absolute rather
    // than a percentage of the glyph width, and a negative one tightens the text.
    QFont result = font;
    result.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return result;
}
} // namespace sorvel::design
