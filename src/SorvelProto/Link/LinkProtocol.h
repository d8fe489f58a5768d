#pragma once

// The constants of the phone link that the phone application shares with this computer. They are
// written here once; docs/phone-link.md gives them with the protocol, and the phone double
// (tools/SorvelPhone) includes this header, so the two sides cannot drift apart.

#include <QtGlobal>
#include <cstddef>
#include <string_view>

namespace sorvel::proto::SorvelLink {

// Protocol version: every envelope carries it and only this value is served.
inline constexpr int version = 1;
// The network service type under which the listener is published.
inline constexpr std::string_view service = "_sorvel._tcp";

// The pre-shared key is the UTF-8 of keyLabel, the version in decimal, keySeparator and the
// pairing code's digits.
inline constexpr std::string_view keyLabel = "sorvel-link-v";
inline constexpr char keySeparator = ':';
// The one pre-shared-key identity the phone offers.
inline constexpr std::string_view keyIdentity = "sorvel";

static_assert(keyLabel.size() == 13);
static_assert(keyIdentity.size() == 6);

// Frame bounds the computer accepts: an envelope, and a sync snapshot.
inline constexpr quint32 maxEnvelope = 63'999;
inline constexpr quint32 maxSnapshot = 63'999'999;

} // namespace sorvel::proto::SorvelLink
