/*
 * Builds, without sending, the three requests about the signed-in user. All share mePath and
 * differ by method, body and suffix; reading has no body, while the two changes encode their
 * request record as JSON.
 */
#include "AuthEndpoints.h"

namespace sorvel::api::AuthEndpoints {

APIEndpoint<AuthMeResponseDTO> me(const AuthEndpointPaths& paths) {
    return APIEndpoint<AuthMeResponseDTO>(HTTPMethod::get, paths.mePath, {}, {}, std::nullopt,
                                          APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<AuthMeResponseDTO> updateProfile(const UpdateProfileRequestDTO& request,
                                             const AuthEndpointPaths& paths) {
    return APIEndpoint<AuthMeResponseDTO>::json(HTTPMethod::patch, paths.mePath, request, {}, {},
                                                APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<EmptyResponse> changePassword(const ChangePasswordRequestDTO& request,
                                          const AuthEndpointPaths& paths) {
    // The path is derived from mePath, so a changed mePath moves this one too: "/auth/me" gives
    // "/auth/me/change-password".
    return APIEndpoint<EmptyResponse>::json(HTTPMethod::post,
                                            paths.mePath + QStringLiteral("/change-password"), request, {},
                                            {}, APIAuthRequirement::bearer(true), std::nullopt);
}

} // namespace sorvel::api::AuthEndpoints
