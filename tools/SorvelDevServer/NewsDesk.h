#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <optional>

namespace sorvel::devserver::NewsDesk {

// "/api/news": a few product articles for anyone, signed in or not; one has a plain-http cover,
// which the application must not load, and one has no link.
std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path);

} // namespace sorvel::devserver::NewsDesk
