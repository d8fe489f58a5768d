/*
 * Reads and writes the font choice as text in a settings object, falling back to serif whenever
 * the stored value cannot be used.
 */
#include "SorvelDesignSystem/SorvelFontPreferenceStore.h"

#include "SorvelStorage/UserDefaults.h"

namespace sorvel::design {

SorvelFontPreferenceStore::SorvelFontPreferenceStore(std::shared_ptr<QSettings> defaults)
    : m_defaults(defaults ? std::move(defaults)
                          : std::shared_ptr<QSettings>(UserDefaults::suite(suiteName))) {}

// A missing value, one of another type and an unknown word such as "Sans" all end as serif, so
// callers need no error path.
SorvelFontChoice SorvelFontPreferenceStore::load() const {
    const QVariant value = m_defaults->value(defaultsKey);
    if (value.typeId() != QMetaType::QString) return SorvelFontChoice::serif;
    return sorvelFontChoiceFromRaw(value.toString()).value_or(SorvelFontChoice::serif);
}

void SorvelFontPreferenceStore::save(SorvelFontChoice choice) {
    m_defaults->setValue(defaultsKey, rawValue(choice));
    UserDefaults::sync(*m_defaults);
}

// Removes the key instead of writing serif, so load answers with its own default afterwards.
void SorvelFontPreferenceStore::reset() {
    m_defaults->remove(defaultsKey);
    UserDefaults::sync(*m_defaults);
}

} // namespace sorvel::design
