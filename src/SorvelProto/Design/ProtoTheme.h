#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace sorvel::proto {

// One named colour theme; colours are 0xRRGGBB.
struct ProtoTheme {
    QString name;
    quint32 bg = 0;
    quint32 trim = 0;
    std::optional<quint32> text;
    std::optional<quint32> og;
    std::vector<quint32> trims;
    bool operator==(const ProtoTheme&) const = default;
};

} // namespace sorvel::proto
