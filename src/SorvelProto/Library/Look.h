#pragma once

#include <QDateTime>
#include <QString>

namespace sorvel::proto::SorvelLink {

// The colour theme a side has chosen, and when.
struct Look {
    QString theme;
    QDateTime at;

    friend bool operator==(const Look&, const Look&) = default;
};

} // namespace sorvel::proto::SorvelLink
