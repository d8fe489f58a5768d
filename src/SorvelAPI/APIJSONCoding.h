#pragma once

#include "APIJSONDecoder.h"
#include "APIJSONEncoder.h"

#include <functional>

namespace sorvel::api {

using APIDecoderFactory = std::function<APIJSONDecoder()>;

// A coder is made for every use and never shared.
namespace APIJSONCoding {

inline APIJSONDecoder makeDecoder() {
    return {};
}
inline APIJSONEncoder makeEncoder() {
    return {};
}

} // namespace APIJSONCoding
} // namespace sorvel::api
