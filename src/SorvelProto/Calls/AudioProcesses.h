#pragma once

#include <QString>

namespace sorvel::platform {
class StreamWatch;
}

namespace sorvel::proto::AudioProcesses {

// Whether a client of the application (by its identifier, see CallApps) has a stream that plays
// or records right now: a paused stream, or a program that is merely open, is not busy. Reads the
// stream watch's snapshot; an unreachable sound server answers false.
bool busy(const QString& bundleIdentifier);
bool busy(const QString& bundleIdentifier, platform::StreamWatch& watch);

} // namespace sorvel::proto::AudioProcesses
