#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// The one way parts below the shell show a transient notice without knowing the root state: the
// shell makes the sink AppState.showNotice at start-up; until then (and in tests without a
// shell) a notice is only its journal line.
namespace TransientNotice {

void show(const QString& text);
void setSink(std::function<void(const QString&)> sink);

} // namespace TransientNotice
} // namespace sorvel::proto
