#pragma once

#include <QDateTime>
#include <optional>

namespace sorvel::design {

// The intro's time origin: set by the first frame that asks.
class SorvelLaunchClock {
public:
    double elapsed(const QDateTime& at) {
        if (!m_origin) m_origin = at;
        return m_origin->msecsTo(at) / 1000.0;
    }
    [[nodiscard]] std::optional<QDateTime> origin() const { return m_origin; }

private:
    std::optional<QDateTime> m_origin;
};

} // namespace sorvel::design
