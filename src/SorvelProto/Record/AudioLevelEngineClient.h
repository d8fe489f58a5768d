#pragma once

#include <functional>

namespace sorvel::proto {

// The meter's own listening to the default input, apart from the recording of the microphone
// track. Every operation is made on the main thread; the receiver is called on the audio thread
// with the level of each 2048-frame buffer of the input's first channel.
struct AudioLevelEngineClient {
    using Receiver = std::function<void(double level)>;

    // There is an input to listen to (not a monitor of an output, with a rate and channels).
    std::function<bool()> canListen;
    std::function<void(Receiver receiver)> installTap;
    std::function<void()> prepare;
    // Throws when listening cannot start.
    std::function<void()> start;
    std::function<void()> removeTap;
    std::function<void()> stop;

    // A record stream of its own on the sound server's default source, made when it starts.
    static AudioLevelEngineClient live();
};

} // namespace sorvel::proto
