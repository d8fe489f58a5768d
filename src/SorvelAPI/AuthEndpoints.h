#pragma once

#include "APIEndpoint.h"
#include "APIResponses.h"
#include "AuthEndpointPaths.h"
#include "AuthRecords.h"

namespace sorvel::api {

// The current user's endpoints: bearer with one refresh-and-retry, the client's default time-out.
namespace AuthEndpoints {

APIEndpoint<AuthMeResponseDTO> me(const AuthEndpointPaths& paths);
APIEndpoint<AuthMeResponseDTO> updateProfile(const UpdateProfileRequestDTO& request,
                                             const AuthEndpointPaths& paths);
APIEndpoint<EmptyResponse> changePassword(const ChangePasswordRequestDTO& request,
                                          const AuthEndpointPaths& paths);

} // namespace AuthEndpoints
} // namespace sorvel::api
