/*
 * Grants each request at once, inside the request call itself and on the caller's thread.
 */
#include "SorvelProto/Record/AudioLevelAuthorizationClient.h"

namespace sorvel::proto {

AudioLevelAuthorizationClient AudioLevelAuthorizationClient::live() {
    return {[] { return Status::authorized; }, [](std::function<void(bool)> answer) { answer(true); }};
}

} // namespace sorvel::proto
