// The far side of a meeting for the capture tests: plays into a sink from a process of its own,
// silence until told "tone <from> <to> <frequency>" on standard input (CLOCK_MONOTONIC seconds of
// when the sound should leave the sink). Each block is placed by the stream's own latency, so the
// test knows when every sound is heard. Prints "ready" once the sink plays at a low latency: a
// null sink that idled renders up to two seconds ahead and holds new streams back until it
// has caught up.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <pulse/simple.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 480;

struct Burst {
    double from;
    double to;
    double frequency;
};

double monotonic() {
    timespec spec{};
    clock_gettime(CLOCK_MONOTONIC, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // A tenth of a second of its sound is queued, a block asked for at a time: with less, a
    // loaded machine's sound server (which runs at no real-time turn here) came back for more
    // after the queue ran dry, and the sink played the tone broken up, as a recorder beside it
    // heard too. Each block's instants follow the latency, so the queue does not move the edges.
    // Like a call's audio thread, it takes a real-time turn where it may.
    const sched_param realtime{.sched_priority = 1};
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
    const auto blockBytes = uint32_t(kBlock * 2 * sizeof(float));
    const pa_buffer_attr attributes{uint32_t(-1), 10 * blockBytes, uint32_t(-1), blockBytes, uint32_t(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Sorvel meeting", PA_STREAM_PLAYBACK, argv[1], "meeting",
                                      &spec, nullptr, &attributes, &error);
    if (!stream) {
        std::fprintf(stderr, "cannot play: %d\n", error);
        return 1;
    }

    std::mutex lock;
    std::vector<Burst> bursts;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string verb;
            Burst burst{};
            if (words >> verb >> burst.from >> burst.to >> burst.frequency && verb == "tone") {
                const std::lock_guard guard(lock);
                bursts.push_back(burst);
            }
        }
        ended = true;
    });
    reader.detach();

    std::vector<float> block(kBlock * 2);
    // The tone's phase runs on with the samples written: only its edges follow the latency
    // estimate, whose jitter would otherwise break the tone up.
    int64_t written = 0;
    int settled = 0;
    bool ready = false;
    while (!ended) {
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const double playsAt = monotonic() + double(latency) / 1e6;
        {
            const std::lock_guard guard(lock);
            for (int f = 0; f < kBlock; ++f) {
                const double t = playsAt + double(f) / kRate;
                float value = 0;
                for (const Burst& burst : bursts)
                    if (t >= burst.from && t < burst.to)
                        value =
                            float(0.5 * std::sin(2 * M_PI * burst.frequency * double(written + f) / kRate));
                block[size_t(f) * 2] = block[size_t(f) * 2 + 1] = value;
            }
        }
        written += kBlock;
        if (pa_simple_write(stream, block.data(), block.size() * sizeof(float), &error) < 0) break;
        settled = latency < 150'000 ? settled + 1 : 0;
        if (!ready && settled >= 50) {
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    pa_simple_free(stream);
    // The reader may still be waiting for input with the state above: leave without unwinding it.
    std::_Exit(0);
}
