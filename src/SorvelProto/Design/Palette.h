#pragma once

#include "SorvelProto/Design/ProtoTheme.h"

#include <QObject>

namespace sorvel::proto {

// The application's one current colour theme. Main thread only.
class Palette : public QObject {
    Q_OBJECT

public:
    static Palette& shared();
    // The theme before anything sets one.
    static ProtoTheme initialTheme();

    [[nodiscard]] const ProtoTheme& theme() const { return m_theme; }
    // Storing an equal theme tells nobody.
    void setTheme(const ProtoTheme& theme);

Q_SIGNALS:
    void themeChanged();

private:
    Palette();
    ProtoTheme m_theme;
};

} // namespace sorvel::proto
