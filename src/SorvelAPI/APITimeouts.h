/*
 * Compile-time limits, with meetingImport given six times as long as the other two.
 */
#pragma once

namespace sorvel::api::APITimeouts {

// Seconds.
inline constexpr double draft = 30;
inline constexpr double meetingImport = 180;
inline constexpr double reportTranscriptionError = 30;

} // namespace sorvel::api::APITimeouts
