/*
 * Keeps the chosen theme as text under one settings key. Loading falls back to warm when the value
 * is absent, is not text or names no theme; saving and resetting sync at once.
 */
#include "SorvelDesignSystem/SorvelThemePreferenceStore.h"

#include "SorvelStorage/UserDefaults.h"

namespace sorvel::design {

SorvelThemePreferenceStore::SorvelThemePreferenceStore(std::shared_ptr<QSettings> defaults)
    : m_defaults(std::move(defaults)) {
    // A store passed in is used as it is, without migration.
    if (m_defaults) return;
    m_defaults = UserDefaults::suite(suiteName);
    const auto standard = UserDefaults::standard();
    migrateLegacyValue(*standard, *m_defaults);
}

SorvelTheme SorvelThemePreferenceStore::load() const {
    const QVariant value = m_defaults->value(defaultsKey);
    if (value.typeId() != QMetaType::QString) return SorvelTheme::warm;
    return sorvelThemeFromRaw(value.toString()).value_or(SorvelTheme::warm);
}

void SorvelThemePreferenceStore::save(SorvelTheme theme) {
    m_defaults->setValue(defaultsKey, rawValue(theme));
    UserDefaults::sync(*m_defaults);
}

void SorvelThemePreferenceStore::reset() {
    m_defaults->remove(defaultsKey);
    UserDefaults::sync(*m_defaults);
}

void SorvelThemePreferenceStore::migrateLegacyValue(QSettings& old, QSettings& into) {
    if (&old == &into || old.fileName() == into.fileName()) return;
    // Text already in the target wins, so a repeated migration does not overwrite a later choice.
    if (into.value(defaultsKey).typeId() == QMetaType::QString) return;
    const QVariant legacy = old.value(defaultsKey);
    // Only a known theme name is carried over; the old entry stays where it is.
    if (legacy.typeId() != QMetaType::QString || !sorvelThemeFromRaw(legacy.toString())) return;
    into.setValue(defaultsKey, legacy.toString());
    UserDefaults::sync(into);
}

} // namespace sorvel::design
