/*
 * Plays a steady sine from a thread of the test process until the object is destroyed. The
 * constructor opens the stream first and throws if that fails, before a thread exists that would
 * need joining. The destructor sets the stop flag, joins the thread and only then frees the
 * stream, because the thread writes to it until it ends.
 */
#pragma once

#include <atomic>
#include <cmath>
#include <pulse/simple.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sorvel::test {

// A tone played by this very process (a sink input carrying our own process id), as the
// application's interface sounds would be.
class OwnSound {
public:
    explicit OwnSound(double frequency, const char* sink = nullptr) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
        // 48000 * 8 / 50 is 7680 bytes: at 8 bytes per stereo frame that is 960 frames, or 20 ms,
        // the size of one block written below.
        pa_buffer_attr attributes{uint32_t(-1), 48000 * 8 / 50, uint32_t(-1), uint32_t(-1), uint32_t(-1)};
        int error = 0;
        m_stream = pa_simple_new(nullptr, "Sorvel test", PA_STREAM_PLAYBACK, sink, "own sound", &spec,
                                 nullptr, &attributes, &error);
        if (!m_stream) throw std::runtime_error("own sound: cannot play");
        m_thread = std::thread([this, frequency] {
            std::vector<float> block(960 * 2);
            int64_t n = 0;
            while (!m_stop) {
                for (size_t f = 0; f < 960; ++f, ++n)
                    block[f * 2] = block[f * 2 + 1] =
                        float(0.5 * std::sin(2 * M_PI * frequency * double(n) / 48000));
                int error = 0;
                if (pa_simple_write(m_stream, block.data(), block.size() * sizeof(float), &error) < 0) break;
            }
        });
    }
    ~OwnSound() {
        m_stop = true;
        m_thread.join();
        pa_simple_free(m_stream);
    }
    OwnSound(const OwnSound&) = delete;
    OwnSound& operator=(const OwnSound&) = delete;

private:
    pa_simple* m_stream = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace sorvel::test
