/*
 * Keeps one font choice in a QSettings object that loading, saving and resetting share, as do
 * copies of the store.
 */
#pragma once

#include "SorvelDesignSystem/SorvelFontChoice.h"

#include <QSettings>
#include <memory>

namespace sorvel::design {

// The saved serif-or-sans choice; loading does not apply it.
class SorvelFontPreferenceStore {
public:
    static inline const QString suiteName = QStringLiteral("company.dumo.sorvel.appearance");
    // Changing this key leaves choices saved under the old one unread, and load then answers
    // serif.
    static inline const QString defaultsKey = QStringLiteral("sorvel.appearance.fonts");

    // Without an argument the store opens the suite named above.
    explicit SorvelFontPreferenceStore(std::shared_ptr<QSettings> defaults = nullptr);

    [[nodiscard]] SorvelFontChoice load() const;
    void save(SorvelFontChoice choice);
    void reset();

private:
    std::shared_ptr<QSettings> m_defaults;
};

} // namespace sorvel::design
