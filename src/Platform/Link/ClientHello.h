#pragma once

#include <QByteArrayView>

namespace sorvel::platform {

// Whether the bytes a peer sent first begin a TLS ClientHello: a handshake record whose header
// and the hello's own header have come whole, and whose fields agree with each other as far as
// they have come. The first segment of a hello larger than one segment does; a stall's few bytes,
// a trickle of zeros or another protocol do not.
[[nodiscard]] bool beginsClientHello(QByteArrayView bytes);

} // namespace sorvel::platform
