#pragma once

#include <QFont>

namespace sorvel::proto::T {

// The application's text font: Instrument Sans by weight, Russian letters from the packaged
// Cyrillic face.
QFont sans(double size, QFont::Weight weight = QFont::Normal);
QString faceName(QFont::Weight weight);

} // namespace sorvel::proto::T
