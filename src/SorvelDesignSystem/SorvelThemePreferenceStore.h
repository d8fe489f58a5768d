#pragma once

#include "SorvelDesignSystem/SorvelTheme.h"

#include <QSettings>
#include <memory>

namespace sorvel::design {

// The saved design-system theme. Loading does not apply it; callers set it themselves.
class SorvelThemePreferenceStore {
public:
    static inline const QString suiteName = QStringLiteral("company.dumo.sorvel.appearance");
    static inline const QString defaultsKey = QStringLiteral("sorvel.appearance.theme");

    // Without defaults: the appearance suite (shared by both flavours), after carrying over a
    // value from the standard defaults.
    explicit SorvelThemePreferenceStore(std::shared_ptr<QSettings> defaults = nullptr);

    [[nodiscard]] SorvelTheme load() const;
    void save(SorvelTheme theme);
    void reset();

    static void migrateLegacyValue(QSettings& old, QSettings& into);

private:
    std::shared_ptr<QSettings> m_defaults;
};

} // namespace sorvel::design
