#pragma once

#include <QString>

namespace sorvel::proto {

namespace SorvelResources {

// The application's resources folder, share/sorvel of the install (or build) tree around the
// executable, in which the sounds and other resources are found. Looked up once and kept for the
// run; empty when the program lies in no such tree.
const QString& bundle();

} // namespace SorvelResources
} // namespace sorvel::proto
