#pragma once

// The messages of the tests' loopback servers, which are the development server's own.
#include "ServerDoubles/HttpMessages.h"

namespace sorvel::test {

using doubles::HttpHeaders;
using doubles::HttpRequest;
using doubles::HttpResponse;

} // namespace sorvel::test
