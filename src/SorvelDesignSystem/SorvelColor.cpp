/*
 * Keeps the process-wide current theme and turns its hex texts into colours. A role reads the
 * theme under the lock, fetches that theme's tokens and converts one of them, or blends two, into
 * an opaque QColor. No colour is cached, so a theme change shows at the next read, but nothing
 * here notifies anyone of it.
 */
#include "SorvelDesignSystem/SorvelColor.h"

#include <QMutex>
#include <algorithm>
#include <limits>

namespace sorvel::design {

namespace {

struct SorvelThemeState {
    QMutex lock;
    SorvelTheme theme = SorvelTheme::warm;
};

// A function-local static is built on first use and its construction is thread-safe, so roles may
// be read during static initialisation too.
SorvelThemeState& themeState() {
    static SorvelThemeState state;
    return state;
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Blanks are skipped after the number signs, not before them: "# 1A2B3C" is read, while " #1A2B3C"
// stops at the sign and gives 0.
quint64 scanHex(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u'#')
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == u'#')
        --end;
    qsizetype i = start;
    while (i < end && text.at(i).isSpace())
        ++i;
    quint64 value = 0;
    for (; i < end && isHexDigit(text.at(i)); ++i) {
        // The platform scan saturates on overflow; only the low 24 bits are used either way
        // unless it overflows, where it keeps all ones.
        if (value > (std::numeric_limits<quint64>::max() >> 4)) {
            // The saturated value passes the same test for each later digit, so it stays all ones
            // and channels turns it into white.
            value = std::numeric_limits<quint64>::max();
            continue;
        }
        value = (value << 4) | static_cast<quint64>(QString(text.at(i)).toUInt(nullptr, 16));
    }
    return value;
}

struct Channels {
    double r, g, b;
};

Channels channels(const QString& text) {
    const quint64 v = scanHex(text);
    // Short forms are not expanded: "#FFF" is 0x000FFF, which gives red 0, green 15 and blue 255.
    // Of eight digits the first two are dropped.
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// Takes a pointer to a token member, so a role names its field and the theme is looked up at the
// time of the call.
QColor role(QString SorvelThemeTokens::*token) {
    return colorFromSorvelHex(SorvelColor::tokens().*token);
}

} // namespace

QColor colorFromSorvelHex(const QString& text) {
    const Channels c = channels(text);
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f);
}

namespace SorvelColor {

SorvelTheme currentTheme() {
    // The lock covers just the copy of the value; the theme may change as soon as this returns.
    QMutexLocker locker(&themeState().lock);
    return themeState().theme;
}

void setCurrentTheme(SorvelTheme theme) {
    QMutexLocker locker(&themeState().lock);
    themeState().theme = theme;
}

SorvelThemeTokens tokens() {
    return design::tokens(currentTheme());
}

QColor colorMix(const QString& first, double weight, const QString& second) {
    const double w = std::clamp(weight, 0.0, 1.0);
    const Channels a = channels(first);
    const Channels b = channels(second);
    // Blends the stored sRGB values directly, without converting to linear light: weight 0.2 of
    // "FF0000" over "000000" gives red 0.2, that is 51 of 255.
    auto mix = [w](double x, double y) { return float(w * x + (1 - w) * y); };
    return QColor::fromRgbF(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 1.0f);
}

QColor bg() {
    return role(&SorvelThemeTokens::bg);
}
QColor bg2() {
    return role(&SorvelThemeTokens::bg2);
}
QColor surface() {
    return role(&SorvelThemeTokens::surface);
}
QColor ink() {
    return role(&SorvelThemeTokens::ink);
}
QColor ink2() {
    return role(&SorvelThemeTokens::ink2);
}
QColor ink3() {
    return role(&SorvelThemeTokens::ink3);
}
QColor line() {
    return role(&SorvelThemeTokens::line);
}
QColor accent() {
    return role(&SorvelThemeTokens::accent);
}
QColor accent2() {
    return role(&SorvelThemeTokens::accent2);
}
QColor accent3() {
    return role(&SorvelThemeTokens::accent3);
}
QColor accent4() {
    return role(&SorvelThemeTokens::accent4);
}
QColor accent5() {
    return role(&SorvelThemeTokens::accent5);
}

QColor surfaceMixedWithBG2() {
    // One copy of the tokens serves both arguments. Two separate reads could mix colours of
    // different themes if another thread changed the theme in between.
    const auto t = tokens();
    return colorMix(t.surface, 0.86, t.bg2);
}
QColor accentLine() {
    const auto t = tokens();
    return colorMix(t.accent, 0.2, t.line);
}
QColor accent2Line() {
    const auto t = tokens();
    return colorMix(t.accent2, 0.2, t.line);
}
QColor accent3Line() {
    const auto t = tokens();
    return colorMix(t.accent3, 0.2, t.line);
}
QColor accentSoft() {
    const auto t = tokens();
    return colorMix(t.accent, 0.12, t.bg2);
}
QColor accent2Soft() {
    const auto t = tokens();
    return colorMix(t.accent2, 0.12, t.bg2);
}
QColor accent3Soft() {
    const auto t = tokens();
    return colorMix(t.accent3, 0.12, t.bg2);
}

} // namespace SorvelColor

} // namespace sorvel::design
