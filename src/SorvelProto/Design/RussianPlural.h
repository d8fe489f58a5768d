#pragma once

#include <QString>

namespace sorvel::proto::RussianPlural {

// The word form for n by the Russian counting rule: 11–14 (mod 100) take many; otherwise 1
// (mod 10) takes one, 2–4 take few, the rest many. A copy: the forms are often temporaries.
QString form(qint64 n, const QString& one, const QString& few, const QString& many);

} // namespace sorvel::proto::RussianPlural
