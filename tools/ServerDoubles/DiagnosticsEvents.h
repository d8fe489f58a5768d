#pragma once

#include "HttpMessages.h"

namespace sorvel::doubles::DiagnosticsEvents {

inline constexpr const char* path = "/api/diagnostics/events";

// A batch of the journal upload, taken with or without a token (an offered token must be a
// current one): the number of events accepted, or the refusal.
HttpResponse answer(const HttpRequest& request, bool offeredTokenIsCurrent);

} // namespace sorvel::doubles::DiagnosticsEvents
