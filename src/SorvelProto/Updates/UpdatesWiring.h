#pragma once

namespace sorvel::proto::UpdatesWiring {

// Fills the shell's launch hooks with the updater's start and its windows' look.
void install();

} // namespace sorvel::proto::UpdatesWiring
