#pragma once

// The streamed bodies of the tests' loopback servers, which are the development server's own.
#include "ServerDoubles/HttpStream.h"

namespace sorvel::test {

using doubles::HttpStream;

} // namespace sorvel::test
