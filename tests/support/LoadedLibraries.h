#pragma once

#include <QString>

namespace sorvel::test {

// The dynamic loader's list of the shared libraries a program maps before its main, one a line
// (LD_TRACE_LOADED_OBJECTS: the program itself does not run).
QString librariesLoadedBeforeMain(const QString& program);

} // namespace sorvel::test
