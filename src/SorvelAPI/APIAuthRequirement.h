#pragma once

namespace sorvel::api {

// Whether a request carries a bearer token, and whether one session refresh and one repeat may
// follow a 401.
class APIAuthRequirement {
public:
    static constexpr APIAuthRequirement bearer(bool refreshOnUnauthorized) {
        return APIAuthRequirement(true, refreshOnUnauthorized);
    }
    static constexpr APIAuthRequirement none() { return APIAuthRequirement(false, false); }

    [[nodiscard]] constexpr bool requiresBearerToken() const { return m_bearer; }
    [[nodiscard]] constexpr bool refreshesOnceOnUnauthorized() const { return m_bearer && m_refresh; }

    friend constexpr bool operator==(const APIAuthRequirement&, const APIAuthRequirement&) = default;

private:
    constexpr APIAuthRequirement(bool bearer, bool refresh)
        : m_bearer(bearer)
        , m_refresh(bearer && refresh) {}

    bool m_bearer;
    bool m_refresh;
};

} // namespace sorvel::api
