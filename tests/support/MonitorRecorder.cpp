#include "MonitorRecorder.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <pulse/simple.h>
#include <stdexcept>

namespace sorvel::test {
namespace {

constexpr int kBlockFrames = MonitorRecorder::sampleRate / 100;

} // namespace

MonitorRecorder::MonitorRecorder(const QString& source, Options options) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), 1};
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                    options.lowLatency ? uint32_t(kBlockFrames * sizeof(float))
                                                       : uint32_t(-1)};
    int error = 0;
    const QByteArray name = source.toUtf8();
    m_stream = pa_simple_new(nullptr, "Sorvel monitor", PA_STREAM_RECORD, name.constData(), "monitor", &spec,
                             nullptr, &attributes, &error);
    if (!m_stream) throw std::runtime_error("monitor recorder: cannot record " + name.toStdString());
    m_sink = source.endsWith(QLatin1String(".monitor")) ? source.chopped(8).toUtf8() : QByteArray();
    m_thread = std::thread([this] { run(); });
    if (!options.keepAwake) return;
    const QByteArray& sink = m_sink;
    const pa_buffer_attr playing{uint32_t(-1), uint32_t(2 * kBlockFrames * sizeof(float)), uint32_t(-1),
                                 uint32_t(-1), uint32_t(-1)};
    m_keeper = pa_simple_new(nullptr, "Sorvel monitor", PA_STREAM_PLAYBACK,
                             sink.isEmpty() ? nullptr : sink.constData(), "keeps the sink awake", &spec,
                             nullptr, &playing, &error);
    if (!m_keeper) {
        m_stop = true;
        m_thread.join();
        pa_simple_free(m_stream);
        throw std::runtime_error("monitor recorder: cannot play into " + sink.toStdString());
    }
    m_keeperThread = std::thread([this] { keepAwake(); });
}

MonitorRecorder::~MonitorRecorder() {
    m_stop = true;
    m_thread.join();
    if (m_keeperThread.joinable()) m_keeperThread.join();
    pa_simple_free(m_stream);
    if (m_keeper) pa_simple_free(m_keeper);
}

void MonitorRecorder::keepAwake() {
    const std::vector<float> silence(kBlockFrames, 0.0f);
    while (!m_stop) {
        int error = 0;
        if (pa_simple_write(m_keeper, silence.data(), silence.size() * sizeof(float), &error) < 0) return;
        m_keeperLatency = int64_t(pa_simple_get_latency(m_keeper, &error));
    }
}

void MonitorRecorder::run() {
    std::vector<float> block(kBlockFrames);
    while (!m_stop) {
        int error = 0;
        if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0) return;
        const Clock::time_point arrival = Clock::now();
        const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
        const std::lock_guard guard(m_lock);
        m_samples.insert(m_samples.end(), block.begin(), block.end());
        m_blocks.push_back(
            {int64_t(m_samples.size()), arrival - std::chrono::microseconds(latency), arrival});
    }
}

bool MonitorRecorder::waitUntilSteady(std::chrono::milliseconds timeout) {
    using namespace std::chrono_literals;
    const auto deadline = Clock::now() + timeout;
    const auto start = Clock::now();
    while (Clock::now() < deadline) {
        QThread::msleep(50);
        // The sink plays the silence at a low latency once it has caught up with real time.
        if (!m_keeper) return false;
        if (m_keeperLatency < 0 || m_keeperLatency > 60000) continue;
        const std::lock_guard guard(m_lock);
        if (m_blocks.size() < 2 || Clock::now() - start < 500ms) continue;
        const Block& last = m_blocks.back();
        auto earlier = std::find_if(m_blocks.rbegin(), m_blocks.rend(), [&](const Block& block) {
            return last.arrival - block.arrival >= 500ms;
        });
        if (earlier == m_blocks.rend()) continue;
        const double recorded = double(last.end - earlier->end) / sampleRate;
        const double elapsed = std::chrono::duration<double>(last.arrival - earlier->arrival).count();
        if (std::abs(recorded - elapsed) < 0.03) break;
    }
    while (Clock::now() < deadline) {
        if (clickHeardInTime()) return true;
        QThread::msleep(100);
    }
    return false;
}

// Plays a short click from a stream of its own, placed by the stream's latency, and looks for it.
bool MonitorRecorder::clickHeardInTime() {
    using namespace std::chrono_literals;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), 1};
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(2 * kBlockFrames * sizeof(float)), uint32_t(-1),
                                    uint32_t(-1), uint32_t(-1)};
    int error = 0;
    pa_simple* probe = pa_simple_new(nullptr, "Sorvel monitor", PA_STREAM_PLAYBACK,
                                     m_sink.isEmpty() ? nullptr : m_sink.constData(), "keeps the sink awake",
                                     &spec, nullptr, &attributes, &error);
    if (!probe) return false;
    std::vector<float> block(kBlockFrames, 0.0f);
    for (int i = 0; i < 5; ++i)
        pa_simple_write(probe, block.data(), block.size() * sizeof(float), &error);
    const Clock::time_point plays =
        Clock::now() + std::chrono::microseconds(pa_simple_get_latency(probe, &error));
    for (int i = 0; i < kBlockFrames; ++i)
        block[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000 * i / sampleRate));
    pa_simple_write(probe, block.data(), block.size() * sizeof(float), &error);
    pa_simple_drain(probe, &error);
    pa_simple_free(probe);
    if (!waitUntilRecorded(plays + 200ms)) return false;
    const auto heard = firstLoud(plays - 300ms, 0.05);
    // Heard, and quiet again before the next thing a test plays.
    QThread::msleep(50);
    return heard && std::chrono::abs(*heard - plays) < 15ms;
}

bool MonitorRecorder::waitUntilRecorded(Clock::time_point instant, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        {
            const std::lock_guard guard(m_lock);
            if (!m_blocks.empty() && m_blocks.back().time >= instant) return true;
        }
        QThread::msleep(5);
    }
    return false;
}

// Callers hold the lock.
int64_t MonitorRecorder::indexAt(Clock::time_point instant) const {
    auto block = std::lower_bound(m_blocks.begin(), m_blocks.end(), instant,
                                  [](const Block& b, Clock::time_point t) { return b.time < t; });
    if (block == m_blocks.end()) {
        if (m_blocks.empty()) return 0;
        block = std::prev(m_blocks.end());
    }
    const double before = std::chrono::duration<double>(block->time - instant).count();
    return std::clamp<int64_t>(block->end - std::llround(before * sampleRate), 0, int64_t(m_samples.size()));
}

MonitorRecorder::Clock::time_point MonitorRecorder::timeAt(int64_t index) const {
    auto block = std::lower_bound(m_blocks.begin(), m_blocks.end(), index,
                                  [](const Block& b, int64_t i) { return b.end < i; });
    if (block == m_blocks.end()) block = std::prev(m_blocks.end());
    return block->time -
           std::chrono::microseconds(std::llround(double(block->end - index) * 1e6 / sampleRate));
}

std::vector<float> MonitorRecorder::samples(Clock::time_point from, Clock::time_point to) const {
    const std::lock_guard guard(m_lock);
    const int64_t first = indexAt(from);
    const int64_t last = std::max(first, indexAt(to));
    return {m_samples.begin() + first, m_samples.begin() + last};
}

double MonitorRecorder::level(Clock::time_point from, Clock::time_point to) const {
    const std::vector<float> stretch = samples(from, to);
    if (stretch.empty()) return 0;
    double sum = 0;
    for (const float s : stretch)
        sum += double(s) * s;
    return std::sqrt(sum / double(stretch.size()));
}

double MonitorRecorder::strength(double frequency, Clock::time_point from, Clock::time_point to) const {
    const std::vector<float> stretch = samples(from, to);
    return strength(stretch.data(), stretch.size(), frequency);
}

double MonitorRecorder::strength(const float* samples, size_t count, double frequency) {
    if (count == 0) return 0;
    const double w = 2 * M_PI * frequency / sampleRate;
    const double c = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(count);
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::firstLoud(Clock::time_point from,
                                                                             double threshold) const {
    const std::lock_guard guard(m_lock);
    constexpr int64_t window = sampleRate / 200;
    for (int64_t i = indexAt(from); i + window <= int64_t(m_samples.size()); i += window / 5) {
        double sum = 0;
        for (int64_t k = i; k < i + window; ++k)
            sum += double(m_samples[size_t(k)]) * m_samples[size_t(k)];
        if (std::sqrt(sum / window) > threshold) {
            // The first loud sample inside the stretch.
            for (int64_t k = i; k < i + window; ++k)
                if (std::abs(m_samples[size_t(k)]) > threshold) return timeAt(k);
            return timeAt(i);
        }
    }
    return std::nullopt;
}

} // namespace sorvel::test
