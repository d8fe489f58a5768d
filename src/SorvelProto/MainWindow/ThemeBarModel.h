#pragma once

#include "SorvelProto/Design/ThemeSet.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The theme picker bar as its QML binds it: the listed set (bright whenever a bar is made), its
// background and trim swatches marked by colour, and the picks, which take effect at once through
// the palette and are kept by name. Main thread only.
class ThemeBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The listed set's case name ("bright") and display name ("Яркие").
    Q_PROPERTY(QString set READ setKey NOTIFY setChanged)
    Q_PROPERTY(QString setName READ setName NOTIFY setChanged)
    // The sets for the menu: {key, title, checked}.
    Q_PROPERTY(QVariantList sets READ sets NOTIFY setChanged)
    // Swatches: {name, hint, color, selected}.
    Q_PROPERTY(QVariantList backgrounds READ backgrounds NOTIFY swatchesChanged)
    Q_PROPERTY(QVariantList trims READ trims NOTIFY swatchesChanged)

public:
    // The trim row lists the first five themes of a set of six or more, else all of them.
    static int trimCount(ThemeSet set);
    // A trim pick keeps the current theme's name and background and takes only the trim; text and
    // card colours go back to the automatic ones.
    static ProtoTheme trimPicked(const ProtoTheme& current, const ProtoTheme& chosen);

    explicit ThemeBarModel(QObject* parent = nullptr);

    [[nodiscard]] ThemeSet listed() const { return m_set; }
    [[nodiscard]] QString setKey() const { return ThemeSets::caseName(m_set); }
    [[nodiscard]] QString setName() const { return ThemeSets::displayName(m_set); }
    [[nodiscard]] QVariantList sets() const;
    [[nodiscard]] QVariantList backgrounds() const;
    [[nodiscard]] QVariantList trims() const;

    // The menu's choice: lists another set with the tab sound; the theme stays.
    Q_INVOKABLE void chooseSet(const QString& key);
    Q_INVOKABLE void pickTheme(int index);
    Q_INVOKABLE void pickTrim(int index);
    // Puts the theme on the palette, plays the pick sound and keeps it, also when it is current.
    static void pick(const ProtoTheme& theme);

Q_SIGNALS:
    void setChanged();
    void swatchesChanged();

private:
    ThemeSet m_set = ThemeSet::bright;
};

} // namespace sorvel::proto
