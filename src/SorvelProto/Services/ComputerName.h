#pragma once

#include <QString>

namespace sorvel::proto::ComputerName {

// The computer's name as the system shows it: the pretty host name of systemd-hostnamed, else
// the host name; empty when neither is known.
QString system();

} // namespace sorvel::proto::ComputerName
