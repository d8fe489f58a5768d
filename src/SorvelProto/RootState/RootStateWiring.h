#pragma once

namespace sorvel::proto::RootStateWiring {

// Sends the transient notices to the root state and lets the features below it reach it through
// the root state's hooks (open a record, show a section, the route, the recording's start).
void install();

} // namespace sorvel::proto::RootStateWiring
