#pragma once

#include <QString>

namespace sorvel::proto {

// The form of a Russian word that agrees with a count: the many-form for 11 to 14 (mod 100), else
// the one-form for 1 (mod 10), the few-form for 2 to 4 (mod 10), the many-form for the rest.
QString plural(qint64 count, const QString& one, const QString& few, const QString& many);
// "<n> запись|записи|записей".
QString recordCount(qint64 count);

} // namespace sorvel::proto
