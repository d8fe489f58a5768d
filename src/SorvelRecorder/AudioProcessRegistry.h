#pragma once

#include <QSet>
#include <cstdint>

namespace sorvel::recorder::AudioProcessRegistry {

// The processes the sound server knows as its clients (their application.process.id); empty
// when the server cannot be read. Blocking; callable from any thread.
QSet<int32_t> processIdentifiersWithAudio();

} // namespace sorvel::recorder::AudioProcessRegistry
