#pragma once

namespace sorvel::recorder {

enum class RecordingTrackKind { microphone, system, mixed, screen };

} // namespace sorvel::recorder
