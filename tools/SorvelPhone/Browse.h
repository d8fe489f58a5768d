#pragma once

namespace sorvel::phone {

// Lists the computers publishing the link on the local network, one per line: name, host,
// address, port (tab-separated). 0 when any was found.
int browse();

} // namespace sorvel::phone
