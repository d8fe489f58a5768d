#pragma once

namespace sorvel::proto::PeopleWiring {

// Gives the records library the real people directory, the learning of named voices and the
// forgetting of stale measurements.
void install();

} // namespace sorvel::proto::PeopleWiring
