#pragma once

#include "SorvelDesignSystem/SorvelFontChoice.h"

#include <QFont>
#include <QStringList>
#include <optional>

namespace sorvel::design {

// Which face to use and what to fall back to, without making a font.
struct SorvelFontResolution {
    QString fontName;
    QStringList cascadeFontNames;
    bool includesSystemCascade = false;
    bool operator==(const SorvelFontResolution&) const = default;
};

namespace SorvelTypography {
inline const QString bodyFontName = QStringLiteral("InstrumentSans-Regular");
inline const QString bodyMediumFontName = QStringLiteral("InstrumentSans-Medium");
inline const QString bodySemiBoldFontName = QStringLiteral("InstrumentSans-SemiBold");
inline const QString bodyItalicFontName = QStringLiteral("InstrumentSans-Italic");
inline const QString serifFontName = QStringLiteral("InstrumentSerif-Regular");
inline const QString displayFontName = serifFontName;
inline const QString displayItalicFontName = QStringLiteral("InstrumentSerif-Italic");
inline const QString displayCyrillicFontName = QStringLiteral("Georgia");
inline const QString displayItalicCyrillicFontName = QStringLiteral("Georgia-Italic");
inline const QStringList displayWebCascadeFontNames{QStringLiteral("Cormorant Garamond"),
                                                    QStringLiteral("Georgia")};
inline const QStringList displayItalicWebCascadeFontNames{QStringLiteral("Cormorant Garamond Italic"),
                                                          QStringLiteral("Georgia-Italic")};

// Regular, medium, semibold and bold have body faces (bold shares semibold's); other weights
// are taken as the nearest of these.
QString bodyFontNameFor(QFont::Weight weight);
// The serif face exists in the regular weight only.
QString displayFontNameFor(QFont::Weight weight);

SorvelFontResolution displayResolution(QFont::Weight weight, SorvelFontChoice choice);
SorvelFontResolution displayItalicResolution(SorvelFontChoice choice);
// The first of the face and its cascade that the font database knows, or nothing.
std::optional<QFont> resolvedFont(const SorvelFontResolution& resolution, double size);

// Fonts with a family cascade; a Latin-only face falls back to the packaged Cyrillic face.
QFont body(double size, QFont::Weight weight = QFont::Normal);
QFont display(double size, QFont::Weight weight, SorvelFontChoice choice);
QFont displayItalic(double size);
QFont bodyItalic(double size);
// The plain face by name, without a cascade.
QFont label(double size, QFont::Weight weight = QFont::Normal);
inline QFont caption(double size, QFont::Weight weight = QFont::Normal) {
    return label(size, weight);
}
QFont serif(double size);

// The font a face name stands for: family, weight and slant of a registered face.
QFont faceFont(const QString& faceName, double size);

SorvelFontChoice currentFontChoice();
void setCurrentFontChoice(SorvelFontChoice choice);
} // namespace SorvelTypography

} // namespace sorvel::design
