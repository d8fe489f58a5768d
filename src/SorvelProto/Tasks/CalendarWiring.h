#pragma once

namespace sorvel::proto::CalendarWiring {

// Puts the calendar writer behind the task store's hooks and the journal behind the computer's
// calendars.
void install();

} // namespace sorvel::proto::CalendarWiring
