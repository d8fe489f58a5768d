#pragma once

namespace sorvel::proto::QuitSignals {

// A termination request from the session (SIGTERM, SIGINT, SIGHUP) quits the application the
// clean way, so the journal gets its exit line rather than reporting a crash next time.
void install();

} // namespace sorvel::proto::QuitSignals
