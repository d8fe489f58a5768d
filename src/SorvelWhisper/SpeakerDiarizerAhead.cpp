/*
 * Computes a speaker engine's segmentation and embedding model calls ahead of it on helper threads
 * and hands the results to the engine's own calls. SpeakerDiarizerAhead::run() builds a shared
 * Ahead, routes model calls to its answer(), runs the engine and then calls finish(). The first
 * segmentation call teaches Ahead the window layout; each window's output becomes speaker labels,
 * from which the embedding pieces are listed in the engine's order. Engine and helpers meet on the
 * Piece lists under one mutex and one condition variable. Input is compared before a result is
 * handed over, so a wrong prediction only costs work.
 */
#include "SpeakerDiarizerAhead.h"

#include "OnnxSessionTuning.h"
#include "SherpaOnnxApi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvel::whisper {
namespace ahead {

using OnnxSessionTuning::Call;
using OnnxSessionTuning::FloatTensor;

// 128 bits of the input a result is for: features of two embeddings that hash alike and differ
// would have to collide in both halves.
struct Hash {
    uint64_t first = 0;
    uint64_t second = 0;
    friend bool operator==(const Hash&, const Hash&) = default;
};

// Hashes the raw bytes in 8-byte words, with the lengths of both spans in the seeds. Three floats
// are 12 bytes: one full word, then a tail word with the last 4 bytes and zeros. As bytes are
// hashed, 0.0f and -0.0f count as different input.
Hash hashOf(std::span<const int64_t> shape, std::span<const float> values) {
    Hash hash{0x9E3779B97F4A7C15ull ^ values.size(), 0xC2B2AE3D27D4EB4Full + shape.size()};
    const auto mix = [&hash](uint64_t word) {
        hash.first = (hash.first ^ word) * 0x100000001B3ull;
        hash.first ^= hash.first >> 29;
        hash.second = (hash.second + word) * 0x9FB21C651E98DF25ull;
        hash.second ^= hash.second >> 32;
    };
    for (const int64_t dimension : shape)
        mix(uint64_t(dimension));
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    const std::size_t size = values.size_bytes();
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        // Copied out because floats need only 4-byte alignment, and reading them through a
        // uint64_t pointer would break the aliasing rules.
        std::memcpy(&word, bytes + at, 8);
        mix(word);
    }
    uint64_t tail = 0;
    if (at < size) std::memcpy(&tail, bytes + at, size - at);
    mix(tail);
    return hash;
}

// One model call of the engine's, computed by whoever gets to it first.
struct Piece {
    // A piece goes from pending to running to done, and back to pending when its run gave no
    // output. Done with an empty output means the engine took the result or computed the piece
    // itself.
    enum class State { pending, running, done };
    State state = State::pending;
    // A helper at the lowest priority works on it; the others do not wait for that.
    bool heldLow = false;
    std::optional<FloatTensor> output;
    // The input the output is for (embeddings).
    Hash input;
};

struct StreamDestroy {
    void operator()(const SherpaOnnxOnlineStream* stream) const { SherpaOnnxDestroyOnlineStream(stream); }
};
struct EmbeddingDestroy {
    void operator()(const float* values) const { SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(values); }
};

class Ahead;

// The embedding a helper's thread is computing through the extractor: its call is run and kept.
struct HelperCall {
    const Ahead* ahead = nullptr;
    std::optional<FloatTensor> output;
    Hash input;
};
// Points to a HelperCall on the stack of embed() while the extractor computes on this thread, and
// is null otherwise. It lets answer(), reached from inside the extractor, tell a helper's call
// from the engine's.
thread_local HelperCall* helperCall = nullptr;

// Helpers are detached threads that each hold a shared_ptr to this object, so it must be owned by
// a shared_ptr from the start and can outlive the engine's call.
class Ahead : public std::enable_shared_from_this<Ahead> {
public:
    // Must be constructed on the thread that will run the engine: its id is how answer()
    // recognises the engine's calls. The samples and `outstanding` are only referred to, not
    // owned.
    Ahead(const SpeakerDiarizerAhead::Models& models, std::span<const float> samples,
          const SpeakerDiarizerAhead::Helpers& helpers, SpeakerDiarizerAhead::Outstanding& outstanding)
        : m_models(models)
        , m_samples(samples)
        , m_helpers(helpers)
        , m_outstanding(outstanding)
        , m_engineThread(std::this_thread::get_id()) {}

    std::optional<FloatTensor> answer(const Call& call) {
        // Comes first and takes no lock: a helper is inside embed() here with the mutex released.
        // The output is kept for the engine and also returned, so that the extractor can complete
        // its own call.
        if (helperCall && helperCall->ahead == this && call.session == m_models.embedding) {
            helperCall->input = hashOf(call.shape, call.input);
            helperCall->output = call.run();
            return helperCall->output;
        }
        // Other threads' calls, such as a helper's window run, get no answer; counting them would
        // shift the place numbers by which the engine's calls are matched.
        if (std::this_thread::get_id() != m_engineThread) return std::nullopt;
        if (call.session == m_models.segmentation) return segmentation(call);
        if (call.session == m_models.embedding) return embedding(call);
        return std::nullopt;
    }

    // The engine's call has returned: no helper reads the samples after this, and those at the
    // engine's priority are gone.
    SpeakerDiarizerAhead::Tally finish() {
        std::unique_lock lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
        // Helpers at the lowest priority that are past reading samples are not waited for; they
        // finish on their own and keep this object alive meanwhile.
        m_changed.wait(lock, [this] { return m_reading == 0 && m_fullRunning == 0; });
        return m_tally;
    }

private:
    bool engineWaits() const { return m_helpers.engineWaits && m_helpers.fixed && m_helpers.most > 0; }

    // At the engine's calls: helpers at the lowest priority while a transcription runs beside, at
    // the engine's own once it has ended (or from the start when the count is fixed).
    void startHelpers(std::unique_lock<std::mutex>&) {
        // The caller holds the mutex. Each kind of helper is started at most once: with most = 4
        // and a transcription beside, four low helpers start, and a later call that finds it ended
        // starts four more at the engine's priority, at which the low ones leave.
        if (m_helpers.most <= 0 || m_fullStarted || m_windows.empty()) return;
        const bool beside = !m_helpers.fixed && m_helpers.beside && m_helpers.beside();
        if (beside && m_lowStarted) return;
        int started = 0;
        for (; started < m_helpers.most; ++started) {
            // Both counts go up before the thread exists. Counted inside the thread instead,
            // finish() or the destructor of Outstanding could see zero while a helper is still
            // starting.
            m_outstanding.enter();
            if (!beside) ++m_fullRunning;
            try {
                std::thread([self = shared_from_this(), low = beside] { self->help(low); }).detach();
            } catch (const std::system_error&) {
                // No more threads to be had: those started do the work.
                if (!beside) --m_fullRunning;
                m_outstanding.leave();
                break;
            }
        }
        (beside ? m_lowStarted : m_fullStarted) = true;
        m_tally.helpers = std::max(m_tally.helpers, started);
        m_changed.notify_all();
    }

    // The windows as the engine cuts them: every shift of a tenth of the window while a whole
    // window fits, then the rest padded with zeros.
    void learnWindows(const Call& call) {
        // Set before the checks, so the layout is learned from the first call alone. If a check
        // fails, m_windows stays empty, no helper starts and the engine runs its calls itself.
        m_windowsKnown = true;
        if (call.shape.size() != 3 || call.shape[0] != 1 || call.shape[1] != 1 || call.shape[2] <= 0) return;
        m_window = int(call.shape[2]);
        m_shift = static_cast<int>(0.1 * m_window);
        const auto n = int64_t(m_samples.size());
        if (m_shift <= 0 || n <= m_window) return;
        // With 500000 samples, a window of 160000 and a shift of 16000, 340000 / 16000 + 1 gives
        // 22 full windows. The remainder of 4000 adds a padded one: it starts at 352000 and holds
        // 148000 samples followed by 12000 zeros.
        m_full = int((n - m_window) / m_shift + 1);
        const bool padded = (n - m_window) % m_shift > 0;
        if (padded) {
            m_lastWindow.assign(std::size_t(m_window), 0.0f);
            const auto from = std::size_t(int64_t(m_full) * m_shift);
            std::copy(m_samples.begin() + std::ptrdiff_t(from), m_samples.end(), m_lastWindow.begin());
        }
        m_windows.resize(std::size_t(m_full + (padded ? 1 : 0)));
        m_labels.resize(m_windows.size());
        m_inputName = call.inputName;
        m_outputName = call.outputName;
    }

    // Whether the engine's window call brings the window the helpers compute at that place.
    bool fits(std::size_t index, const Call& call) const {
        if (index >= m_windows.size() || call.input.size() != std::size_t(m_window)) return false;
        // A full window is recognised by its address in the samples, which proves the content
        // without comparing it. The padded window has no place there and is compared by value.
        if (int(index) < m_full) return call.input.data() == m_samples.data() + std::ptrdiff_t(index) * m_shift;
        return std::equal(call.input.begin(), call.input.end(), m_lastWindow.begin());
    }

    std::optional<FloatTensor> segmentation(const Call& call) {
        std::unique_lock lock(m_mutex);
        if (!m_windowsKnown) learnWindows(call);
        startHelpers(lock);
        // Counted even when the call does not fit, because the number of the call is the place of
        // its window.
        const auto index = std::size_t(m_windowCalls++);
        ++m_tally.calls;
        const bool known = fits(index, call);
        if (known) {
            Piece& piece = m_windows[index];
            for (;;) {
                if (piece.state == Piece::State::done && piece.output) {
                    ++m_tally.answered;
                    std::optional<FloatTensor> output = std::exchange(piece.output, std::nullopt);
                    return output;
                }
                // A pending piece is run here rather than waited for, even if a low helper holds
                // it. A running one belongs to a helper at the engine's priority, and should that
                // fail the piece turns pending again and the engine takes it.
                if (piece.state == Piece::State::done || (piece.state == Piece::State::pending && !engineWaits()))
                    break;
                m_changed.wait(lock);
            }
            piece.state = Piece::State::running;
        }
        // The model runs without the mutex, so helpers can go on taking and storing pieces. The
        // reference into m_windows is taken afresh afterwards.
        lock.unlock();
        std::optional<FloatTensor> output = call.run();
        lock.lock();
        if (known) {
            Piece& piece = m_windows[index];
            piece.state = output ? Piece::State::done : Piece::State::pending;
            // Drops a result that a low helper may have stored meanwhile; the engine has its own
            // and will not ask for this place again.
            piece.output.reset();
            // Windows the engine ran must be labelled too, since the embedding pieces can be
            // listed only across an unbroken row of labelled windows.
            if (output) label(index, *output);
            m_changed.notify_all();
        } else if (index < m_windows.size()) {
            // The engine brought other input than predicted at this place, so the embedding list
            // can no longer be matched to its calls by number.
            m_broken = true;
        }
        return output;
    }

    std::optional<FloatTensor> embedding(const Call& call) {
        // Hashed before the mutex is taken, so the helpers are not held up by it.
        const Hash input = hashOf(call.shape, call.input);
        std::unique_lock lock(m_mutex);
        startHelpers(lock);
        const auto index = std::size_t(m_embeddingCalls++);
        ++m_tally.calls;
        // Places are trusted only when every window has been listed. From then on m_embeddings no
        // longer grows, so the reference below stays valid while the mutex is released in wait().
        const bool listed = !m_broken && index < m_embeddings.size() && m_listedWindows == m_windows.size();
        bool own = false;
        if (listed) {
            Piece& piece = m_embeddings[index];
            for (;;) {
                if (piece.state == Piece::State::done) {
                    if (piece.input == input && piece.output) {
                        ++m_tally.answered;
                        std::optional<FloatTensor> output = std::exchange(piece.output, std::nullopt);
                        return output;
                    }
                    // `own` stays false here, so the engine runs its call and leaves the piece as
                    // it is.
                    ++m_tally.mismatched;
                    break;
                }
                if (piece.state == Piece::State::pending && !engineWaits()) {
                    piece.state = Piece::State::running;
                    own = true;
                    break;
                }
                m_changed.wait(lock);
            }
        }
        lock.unlock();
        std::optional<FloatTensor> output = call.run();
        lock.lock();
        if (own) {
            Piece& piece = m_embeddings[index];
            piece.state = output ? Piece::State::done : Piece::State::pending;
            piece.input = input;
            piece.output.reset();
            m_changed.notify_all();
        }
        return output;
    }

    // The window's speakers frame by frame, as the engine reads them (each frame's likeliest
    // class of the powerset: nobody, one of the speakers, or two of them), then the pieces of
    // speech its embeddings take, listed in the engine's order while the windows before are known.
    void label(std::size_t index, const FloatTensor& output) {
        // Listed already: the same session gave the same input the same output.
        if (index < m_listedWindows || index >= m_labels.size()) return;
        if (output.shape.size() != 3 || output.shape[0] != 1) {
            m_broken = true;
            return;
        }
        const int frames = int(output.shape[1]);
        const int classes = int(output.shape[2]);
        int speakers = 0;
        // Finds the speaker count from 1 + s + s(s-1)/2 classes. Seven classes give three speakers
        // (1 + 3 + 3); eight fit no count, since four speakers need eleven, and then the helpers
        // stop.
        while (1 + speakers + speakers * (speakers - 1) / 2 < classes)
            ++speakers;
        if (frames <= 0 || 1 + speakers + speakers * (speakers - 1) / 2 != classes ||
            output.values.size() != std::size_t(frames) * std::size_t(classes)) {
            m_broken = true;
            return;
        }
        // Speakers per class, singles first and then pairs. For three speakers, class 0 is empty,
        // 1 to 3 are {0}, {1}, {2}, and 4 to 6 are {0,1}, {0,2}, {1,2}.
        std::vector<std::vector<int>> members(static_cast<std::size_t>(classes));
        for (int k = 1, j = 0; j < speakers; ++j, ++k)
            members[std::size_t(k)] = {j};
        for (int k = 1 + speakers, j = 0; j < speakers; ++j)
            for (int m = j + 1; m < speakers; ++m, ++k)
                members[std::size_t(k)] = {j, m};
        std::vector<uint8_t> labels(std::size_t(frames) * std::size_t(speakers), 0);
        for (int f = 0; f < frames; ++f) {
            const float* row = output.values.data() + std::ptrdiff_t(f) * classes;
            // The first of equal maxima, as Eigen's maxCoeff gives it.
            const int best = int(std::max_element(row, row + classes) - row);
            for (const int speaker : members[std::size_t(best)])
                labels[std::size_t(f) * std::size_t(speakers) + std::size_t(speaker)] = 1;
        }
        // Kept once for all windows: listPieces() reads every label table with these counts, which
        // relies on the model giving each window the same shape.
        m_frames = frames;
        m_speakers = speakers;
        m_labels[index] = std::move(labels);
        listPieces();
    }

    // sherpa-onnx's chunk and speaker pieces: frames where two speak are left out, a speaker with
    // fewer than ten frames in the window is skipped, and each run of frames becomes samples.
    void listPieces() {
        // Windows can be finished out of order, low helpers starting from the end. An empty table
        // marks one not yet labelled, and listing stops there, because a piece's index must equal
        // the number of the engine's embedding call.
        while (m_listedWindows < m_windows.size() && !m_labels[m_listedWindows].empty()) {
            const std::vector<uint8_t>& labels = m_labels[m_listedWindows];
            const int32_t offset = int32_t(m_listedWindows) * m_shift;
            const int32_t frames = m_frames;
            std::vector<uint8_t> alone(labels.size(), 0);
            for (int32_t f = 0; f < frames; ++f) {
                int speaking = 0;
                for (int s = 0; s < m_speakers; ++s)
                    speaking += labels[std::size_t(f) * std::size_t(m_speakers) + std::size_t(s)];
                if (speaking < 2)
                    for (int s = 0; s < m_speakers; ++s)
                        alone[std::size_t(f) * std::size_t(m_speakers) + std::size_t(s)] =
                            labels[std::size_t(f) * std::size_t(m_speakers) + std::size_t(s)];
            }
            const auto at = [&](int32_t f, int s) {
                return alone[std::size_t(f) * std::size_t(m_speakers) + std::size_t(s)];
            };
            const auto sampleOf = [&](int32_t frame) {
                // Single precision, then cut to a whole number. With 500 frames, a window of
                // 160000 and offset 32000, frame 125 gives 0.25 * 160000 + 32000 = 72000. A result
                // even one sample off changes the features, and the engine's call would then not
                // match the hash.
                return int32_t(static_cast<float>(frame) / frames * m_window + offset);
            };
            for (int s = 0; s < m_speakers; ++s) {
                int32_t count = 0;
                for (int32_t f = 0; f < frames; ++f)
                    count += at(f, s);
                // Only frames where the speaker talks alone count. A skipped speaker gets no piece
                // at all; an empty one would shift all later indices.
                if (count < 10) continue;
                std::vector<std::pair<int32_t, int32_t>> spans;
                bool active = false;
                int32_t start = 0;
                for (int32_t f = 0; f < frames; ++f) {
                    if (at(f, s) != 0) {
                        if (!active) {
                            active = true;
                            start = f;
                        }
                    } else if (active) {
                        active = false;
                        spans.emplace_back(sampleOf(start), sampleOf(f));
                    }
                }
                // A run that ends inside the window is closed at the first frame after it, but one
                // that reaches the window's end is closed at the last frame itself: with 500
                // frames at 499, not 500.
                if (active) spans.emplace_back(sampleOf(start), sampleOf(frames - 1));
                // m_embeddings and m_spans grow together; one index serves both.
                m_embeddings.emplace_back();
                m_spans.push_back(std::move(spans));
            }
            ++m_listedWindows;
        }
        if (m_listedWindows == m_windows.size()) m_labels.clear();
    }

    // The next piece for a helper: the first one left for those at the engine's priority, who
    // work just ahead of it; the last one for those at the lowest, who keep clear of it.
    std::optional<std::pair<bool, std::size_t>> pick(bool low) {
        if (m_broken || !m_windowsKnown) return std::nullopt;
        const auto free = [low](const Piece& piece) {
            return piece.state == Piece::State::pending && !(low && piece.heldLow);
        };
        const auto first = [&](std::vector<Piece>& pieces, std::size_t from) -> std::optional<std::size_t> {
            if (low) {
                for (std::size_t i = pieces.size(); i > from; --i)
                    if (free(pieces[i - 1])) return i - 1;
            } else {
                for (std::size_t i = from; i < pieces.size(); ++i)
                    if (free(pieces[i])) return i;
            }
            return std::nullopt;
        };
        // The pieces before the engine's current call are done.
        const auto from = [](int calls) { return std::size_t(std::max(calls - 1, 0)); };
        // Windows go before embeddings, as no embedding can be listed without their labels. After
        // five calls the search starts at index 4, the engine's current one.
        if (const auto window = first(m_windows, from(m_windowCalls))) return std::pair{true, *window};
        if (const auto piece = first(m_embeddings, from(m_embeddingCalls))) return std::pair{false, *piece};
        return std::nullopt;
    }

    void help(bool low) {
        // On Linux the nice value belongs to the thread, so this slows the helper alone and not
        // the process.
        if (low) ::setpriority(PRIO_PROCESS, int(::gettid()), 19);
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::optional<std::pair<bool, std::size_t>> next;
            // Woken for new pieces, for the end, or, at the lowest priority, when helpers at the
            // engine's priority take over. In the last two cases `next` stays empty and the loop
            // ends.
            m_changed.wait(lock, [&] {
                if (m_finished || (low && m_fullStarted)) return true;
                next = pick(low);
                return next.has_value();
            });
            if (!next) break;
            const auto [window, index] = *next;
            Piece& piece = window ? m_windows[index] : m_embeddings[index];
            // The state stays pending, so the engine or a helper at its priority may still take
            // the piece; heldLow only keeps other low helpers off it.
            if (low) piece.heldLow = true;
            else piece.state = Piece::State::running;
            std::optional<FloatTensor> output;
            Hash input;
            if (window) {
                // A copy, so that nothing reads the samples once the engine's call has ended.
                std::vector<float> samples =
                    int(index) < m_full
                        ? std::vector<float>(m_samples.begin() + std::ptrdiff_t(index) * m_shift,
                                             m_samples.begin() + std::ptrdiff_t(index) * m_shift + m_window)
                        : m_lastWindow;
                const std::string inputName = m_inputName;
                const std::string outputName = m_outputName;
                lock.unlock();
                const std::array<int64_t, 3> shape{1, 1, int64_t(samples.size())};
                try {
                    output = OnnxSessionTuning::run(m_models.segmentation, inputName.c_str(), outputName.c_str(),
                                                    shape, samples);
                } catch (...) {
                    output.reset();
                }
            } else {
                // Copied because m_spans can grow, and move its elements, while the mutex is
                // released.
                const std::vector<std::pair<int32_t, int32_t>> spans = m_spans[index];
                // Counted before the mutex is released, so finish() cannot return between the
                // choice of the piece and the first read of the samples.
                ++m_reading;
                lock.unlock();
                bool read = false;
                try {
                    output = embed(spans, input, read);
                } catch (...) {
                    output.reset();
                }
                // embed() threw before it had counted itself out. Without this finish() would wait
                // forever; the `read` flag prevents counting down twice.
                if (!read) {
                    const std::lock_guard counted(m_mutex);
                    --m_reading;
                }
            }
            lock.lock();
            // Looked up again, because m_embeddings may have been reallocated while the mutex was
            // released.
            Piece& done = window ? m_windows[index] : m_embeddings[index];
            if (low) done.heldLow = false;
            // Whoever finishes first wins. A late result for a piece that is done is dropped,
            // since the engine may have taken that output already.
            if (done.state != Piece::State::done && output) {
                done.state = Piece::State::done;
                done.input = input;
                // Before the move below, which empties the values that label() reads.
                if (window) label(index, *output);
                done.output = std::move(output);
            } else if (!low && done.state == Piece::State::running) {
                done.state = Piece::State::pending;
            }
            m_changed.notify_all();
            // A moved-from optional still holds a value, so this is true only when the run itself
            // gave nothing. Such a helper leaves instead of trying the same piece again and again.
            if (!output && !m_finished) break;
        }
        if (!low) --m_fullRunning;
        m_changed.notify_all();
        lock.unlock();
        // Comes last: once the count is zero the models may be destroyed, so nothing after this
        // may use them.
        m_outstanding.leave();
    }

    // The piece's embedding as the engine computes it: the same extractor's features of the same
    // samples, on the same session. The samples are read while m_reading counts this helper.
    std::optional<FloatTensor> embed(const std::vector<std::pair<int32_t, int32_t>>& spans, Hash& input, bool& read) {
        const std::unique_ptr<const SherpaOnnxOnlineStream, StreamDestroy> stream(
            SherpaOnnxSpeakerEmbeddingExtractorCreateStream(m_models.extractor));
        const auto n = int32_t(m_samples.size());
        for (const auto& [from, to] : spans) {
            // Spans of the padded window can reach past the recording. With 500000 samples, 490000
            // to 505000 is cut to 500000, and a span starting at 501000 is skipped.
            const int32_t end = std::min(to, n);
            if (end - from > 0)
                SherpaOnnxOnlineStreamAcceptWaveform(stream.get(), m_models.sampleRate, m_samples.data() + from,
                                                     end - from);
        }
        {
            // Counted out as soon as the samples have been handed over, so finish() need not wait
            // for the much longer model run.
            const std::lock_guard lock(m_mutex);
            --m_reading;
            read = true;
            m_changed.notify_all();
        }
        SherpaOnnxOnlineStreamInputFinished(stream.get());
        if (!SherpaOnnxSpeakerEmbeddingExtractorIsReady(m_models.extractor, stream.get())) return std::nullopt;
        HelperCall call{this, std::nullopt, {}};
        helperCall = &call;
        struct Reset {
            ~Reset() { helperCall = nullptr; }
        } reset;
        // Computing runs the embedding session on this thread, where answer() fills `call`. These
        // values are only freed; what the engine's call needs is the raw model output. If answer()
        // was not reached, call.output is empty and the piece counts as failed.
        const std::unique_ptr<const float, EmbeddingDestroy> values(
            SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(m_models.extractor, stream.get()));
        input = call.input;
        return std::move(call.output);
    }

    // The fields down to m_engineThread never change and are read without the mutex.
    const SpeakerDiarizerAhead::Models m_models;
    const std::span<const float> m_samples;
    const SpeakerDiarizerAhead::Helpers m_helpers;
    SpeakerDiarizerAhead::Outstanding& m_outstanding;
    const std::thread::id m_engineThread;

    // Guards all the fields below. The engine, the helpers and finish() wait on the one condition
    // variable for different things, hence notify_all throughout.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    // Helpers that may still read the samples for an embedding.
    int m_reading = 0;
    int m_fullRunning = 0;
    bool m_lowStarted = false;
    bool m_fullStarted = false;
    // Something the engine did was not as the helpers read it: they stop.
    bool m_broken = false;
    SpeakerDiarizerAhead::Tally m_tally;

    bool m_windowsKnown = false;
    int m_window = 0;
    int m_shift = 0;
    // The number of windows that lie wholly within the samples; a padded one, if any, has this
    // index.
    int m_full = 0;
    std::vector<float> m_lastWindow;
    std::string m_inputName;
    std::string m_outputName;
    std::vector<Piece> m_windows;
    int m_windowCalls = 0;
    std::vector<std::vector<uint8_t>> m_labels;
    int m_frames = 0;
    int m_speakers = 0;

    // Windows from the start whose pieces have been listed, without a gap.
    std::size_t m_listedWindows = 0;
    std::vector<Piece> m_embeddings;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> m_spans;
    int m_embeddingCalls = 0;
};

} // namespace ahead

SpeakerDiarizerAhead::Outstanding::~Outstanding() {
    std::unique_lock lock(m_mutex);
    m_left.wait(lock, [this] { return m_count == 0; });
}

void SpeakerDiarizerAhead::Outstanding::enter() {
    const std::lock_guard lock(m_mutex);
    ++m_count;
}

void SpeakerDiarizerAhead::Outstanding::leave() {
    const std::lock_guard lock(m_mutex);
    // Notified with the mutex held, so the destructor cannot return and destroy m_left before
    // notify_all() is through.
    if (--m_count == 0) m_left.notify_all();
}

SpeakerDiarizerAhead::Tally SpeakerDiarizerAhead::run(const Models& models, std::span<const float> samples,
                                                      const Helpers& helpers, Outstanding& outstanding,
                                                      const std::function<void()>& engine) {
    // Without helpers, models or a way to answer calls the engine simply runs, and the tally is
    // all zeros.
    if (helpers.most <= 0 || !models.segmentation || !models.embedding || !models.extractor ||
        !OnnxSessionTuning::answers()) {
        engine();
        return {};
    }
    const auto run = std::make_shared<ahead::Ahead>(models, samples, helpers, outstanding);
    std::optional<Tally> tally;
    {
        // Must outlast finish(): helpers it waits for may still be computing embeddings, and their
        // outputs arrive through this handler. The weak pointer keeps the handler from owning the
        // Ahead.
        const OnnxSessionTuning::Answering answering(
            {models.segmentation, models.embedding},
            [weak = std::weak_ptr<ahead::Ahead>(run)](const OnnxSessionTuning::Call& call)
                -> std::optional<OnnxSessionTuning::FloatTensor> {
                const auto held = weak.lock();
                return held ? held->answer(call) : std::nullopt;
            });
        try {
            engine();
        } catch (...) {
            // Needed on this path as well, as the caller may free the samples once the exception
            // leaves.
            run->finish();
            throw;
        }
        tally = run->finish();
    }
    return *tally;
}

} // namespace sorvel::whisper
