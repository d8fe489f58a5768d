#pragma once

#include <chrono>
#include <memory>

class QAudioSink;

namespace sorvel::platform {

// The Qt Multimedia sinks our playback and interface sounds go through.
namespace AudioOutputSink {

// The application's name in the desktop's mixer, "SORVEL". Qt's sound server connection takes it
// from the environment when it is made, once per process: called before the first sink.
void nameApplication();

// A sink on the current default output for interleaved 32-bit float, asking the sound server to
// hold about `buffer` of sound ahead; nothing when there is no output device.
std::unique_ptr<QAudioSink> make(int sampleRate, int channels, std::chrono::milliseconds buffer);

} // namespace AudioOutputSink
} // namespace sorvel::platform
