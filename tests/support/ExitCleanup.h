#pragma once

#include <QString>

namespace sorvel::test {

// Removes a temporary folder when the process ends, should its owner never be destroyed (a
// service kept for the whole process, whose bus must outlive every test in it). Removing a folder
// that its owner already removed is harmless.
void removeAtExit(const QString& folder);

} // namespace sorvel::test
