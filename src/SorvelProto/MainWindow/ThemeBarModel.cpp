/*
 * Feeds the theme bar its sets and swatches and applies what is picked. Only the listed set lives
 * here; the theme in force is the palette's, and the swatch lists are rebuilt from both at each
 * read. A pick goes to the palette, whose themeChanged comes back as swatchesChanged and moves the
 * selection marks.
 */
#include "MainWindow/ThemeBarModel.h"

#include "Services/Preferences.h"
#include "Services/ShellHooks.h"
#include "SorvelProto/Design/DisplayP3.h"
#include "SorvelProto/Design/Palette.h"

#include <QVariantMap>

namespace sorvel::proto {

int ThemeBarModel::trimCount(ThemeSet set) {
    const int n = int(ThemeSets::themes(set).size());
    // Four themes give 4, five give 5 and six also give 5. The result never exceeds the set's
    // size, which first() in trims() and the indexing in pickTrim() rely on.
    return n >= 6 ? 5 : n;
}

ProtoTheme ThemeBarModel::trimPicked(const ProtoTheme& current, const ProtoTheme& chosen) {
    return {current.name, current.bg, chosen.trim, std::nullopt, std::nullopt, {}};
}

ThemeBarModel::ThemeBarModel(QObject* parent)
    : QObject(parent) {
    connect(&Palette::shared(), &Palette::themeChanged, this, &ThemeBarModel::swatchesChanged);
}

QVariantList ThemeBarModel::sets() const {
    QVariantList list;
    for (ThemeSet set : ThemeSets::all())
        list.append(QVariantMap{{QStringLiteral("key"), ThemeSets::caseName(set)},
                                {QStringLiteral("title"), ThemeSets::displayName(set)},
                                {QStringLiteral("checked"), set == m_set}});
    return list;
}

QVariantList ThemeBarModel::backgrounds() const {
    const ProtoTheme& current = Palette::shared().theme();
    QVariantList list;
    for (const ProtoTheme& theme : ThemeSets::themes(m_set))
        list.append(QVariantMap{{QStringLiteral("name"), theme.name},
                                {QStringLiteral("hint"), theme.name},
                                {QStringLiteral("color"), displayP3(theme.bg)},
                                {QStringLiteral("selected"), theme.bg == current.bg}});
    return list;
}

QVariantList ThemeBarModel::trims() const {
    const ProtoTheme& current = Palette::shared().theme();
    const QList<ProtoTheme>& themes = ThemeSets::themes(m_set);
    QVariantList list;
    for (const ProtoTheme& theme : themes.first(trimCount(m_set)))
        list.append(QVariantMap{{QStringLiteral("name"), theme.name},
                                {QStringLiteral("hint"), QStringLiteral("Отделка · ") + theme.name},
                                {QStringLiteral("color"), displayP3(theme.trim)},
                                {QStringLiteral("selected"), theme.trim == current.trim}});
    return list;
}

void ThemeBarModel::chooseSet(const QString& key) {
    const std::optional<ThemeSet> set = ThemeSets::fromCaseName(key);
    if (!set) return;
    // The sound comes before the comparison, so choosing the set already listed still answers the
    // tap; an unknown key stays silent.
    if (const auto& tap = ShellHooks::shared().tapSound) tap(QStringLiteral("swipe_left"));
    if (*set == m_set) return;
    // Stored before the signals, because bindings read the getters while these are being emitted.
    // Both are needed: the names and the menu follow one, the swatches the other.
    m_set = *set;
    Q_EMIT setChanged();
    Q_EMIT swatchesChanged();
}

void ThemeBarModel::pick(const ProtoTheme& theme) {
    Palette::shared().setTheme(theme);
    if (const auto& play = ShellHooks::shared().playSound) play(QStringLiteral("tok"));
    Preferences::rememberTheme(theme);
}

void ThemeBarModel::pickTheme(int index) {
    const QList<ProtoTheme>& themes = ThemeSets::themes(m_set);
    if (index < 0 || index >= themes.size()) return;
    pick(themes[index]);
}

void ThemeBarModel::pickTrim(int index) {
    // Bounded by the row shown, not by the set: with six themes index 5 exists but is refused.
    if (index < 0 || index >= trimCount(m_set)) return;
    pick(trimPicked(Palette::shared().theme(), ThemeSets::themes(m_set)[index]));
}

} // namespace sorvel::proto
