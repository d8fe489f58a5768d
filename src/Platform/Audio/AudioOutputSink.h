#pragma once

#include <chrono>
#include <memory>

class QAudioDevice;
class QAudioSink;

namespace sorvel::platform {

// The Qt Multimedia sinks our playback and interface sounds go through.
namespace AudioOutputSink {

// The application's name in the desktop's mixer, "SORVEL". Qt's sound server connection takes it
// from the environment when it is made, once per process: called before the first sink.
void nameApplication();

// Whether the sound server has answered. Qt connects once per process and waits without end for
// a server that takes connections and never answers (a stopped daemon), holding a lock the
// process needs to end; so nothing reaches Qt Multimedia before the server has answered our own
// connection, which gives up after its time-out. Blocks up to that time-out, and a failed ask is
// not repeated for a few seconds: called on an audio thread.
bool serverAnswers();

// Connects Qt to the sound server and learns the outputs, so the first sound does not wait for
// it. Blocks while it connects: called on an audio thread.
void prepare();

// A sink on the output for interleaved 32-bit float, asking the sound server to hold about
// `buffer` of sound ahead.
std::unique_ptr<QAudioSink> make(const QAudioDevice& device, int sampleRate, int channels,
                                 std::chrono::milliseconds buffer);

} // namespace AudioOutputSink
} // namespace sorvel::platform
