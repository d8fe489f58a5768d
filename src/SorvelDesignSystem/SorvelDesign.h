#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::design {

// The design system as QML reads it: colour roles of the current theme, fonts and tokens.
// Roles re-read the theme at every binding evaluation; changing the theme through here tells the
// bindings, which is how a view "is drawn again".
class SorvelDesign : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QColor bg READ bg NOTIFY themeChanged)
    Q_PROPERTY(QColor bg2 READ bg2 NOTIFY themeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY themeChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY themeChanged)
    Q_PROPERTY(QColor ink2 READ ink2 NOTIFY themeChanged)
    Q_PROPERTY(QColor ink3 READ ink3 NOTIFY themeChanged)
    Q_PROPERTY(QColor line READ line NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(QColor accent2 READ accent2 NOTIFY themeChanged)
    Q_PROPERTY(QColor accent3 READ accent3 NOTIFY themeChanged)
    Q_PROPERTY(QColor accent4 READ accent4 NOTIFY themeChanged)
    Q_PROPERTY(QColor accent5 READ accent5 NOTIFY themeChanged)
    Q_PROPERTY(QColor success READ accent2 NOTIFY themeChanged)
    Q_PROPERTY(QColor warning READ accent3 NOTIFY themeChanged)
    Q_PROPERTY(QColor danger READ accent NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceMixedWithBG2 READ surfaceMixedWithBG2 NOTIFY themeChanged)
    Q_PROPERTY(QColor accentLine READ accentLine NOTIFY themeChanged)
    Q_PROPERTY(QColor accent2Line READ accent2Line NOTIFY themeChanged)
    Q_PROPERTY(QColor accent3Line READ accent3Line NOTIFY themeChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY themeChanged)
    Q_PROPERTY(QColor accent2Soft READ accent2Soft NOTIFY themeChanged)
    Q_PROPERTY(QColor accent3Soft READ accent3Soft NOTIFY themeChanged)
    Q_PROPERTY(QString fontChoice READ fontChoice WRITE setFontChoice NOTIFY fontChoiceChanged)
    // Linux has no system setting for it: a preference of the application, off by default.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    static SorvelDesign& shared();
    static SorvelDesign* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] QString theme() const;
    void setTheme(const QString& raw);
    [[nodiscard]] QColor bg() const;
    [[nodiscard]] QColor bg2() const;
    [[nodiscard]] QColor surface() const;
    [[nodiscard]] QColor ink() const;
    [[nodiscard]] QColor ink2() const;
    [[nodiscard]] QColor ink3() const;
    [[nodiscard]] QColor line() const;
    [[nodiscard]] QColor accent() const;
    [[nodiscard]] QColor accent2() const;
    [[nodiscard]] QColor accent3() const;
    [[nodiscard]] QColor accent4() const;
    [[nodiscard]] QColor accent5() const;
    [[nodiscard]] QColor surfaceMixedWithBG2() const;
    [[nodiscard]] QColor accentLine() const;
    [[nodiscard]] QColor accent2Line() const;
    [[nodiscard]] QColor accent3Line() const;
    [[nodiscard]] QColor accentSoft() const;
    [[nodiscard]] QColor accent2Soft() const;
    [[nodiscard]] QColor accent3Soft() const;
    [[nodiscard]] QString fontChoice() const;
    void setFontChoice(const QString& raw);
    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    Q_INVOKABLE QColor hex(const QString& text) const;
    Q_INVOKABLE QColor colorMix(const QString& first, double weight, const QString& second) const;
    // Weights are Font.Normal, Font.Medium, Font.DemiBold or Font.Bold.
    Q_INVOKABLE QFont body(double size, int weight = 400) const;
    Q_INVOKABLE QFont bodyItalic(double size) const;
    Q_INVOKABLE QFont label(double size, int weight = 400) const;
    Q_INVOKABLE QFont display(double size, int weight = 400) const;
    Q_INVOKABLE QFont displayItalic(double size) const;
    Q_INVOKABLE QFont serif(double size) const;
    // The system font (monospaced digits when asked), for the few places that want it.
    // The font with letter spacing (tracking) in points.
    Q_INVOKABLE QFont tracked(const QFont& font, double spacing) const;
    // Every system symbol name the symbol table draws.
    Q_INVOKABLE QStringList symbolNames() const;
    Q_INVOKABLE QFont system(double size, int weight = 400, bool monospacedDigits = false) const;

Q_SIGNALS:
    void themeChanged();
    void fontChoiceChanged();
    void reduceMotionChanged();

private:
    explicit SorvelDesign(QObject* parent);
    bool m_reduceMotion = false;
};

} // namespace sorvel::design
