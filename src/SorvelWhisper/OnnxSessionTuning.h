#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct OrtApi;
struct OrtSession;
struct OrtStatus;
struct OrtValue;

namespace sorvel::whisper {

// The onnxruntime session options the speech engines need and sherpa-onnx's C API cannot give.
// sherpa-onnx creates every session of an engine from one set of options: intra-op threads = the
// engine's num_threads, pool spinning on. Spinning pools burn the cores other programs (and our
// other engines) share, and Whisper's decoder, a chain of small steps, gains nothing from a pool.
// The sessions are onnxruntime's, created in this process through the function table of the
// libonnxruntime.so the npm package ships; install() points the table's CreateSession entry at
// ours, which creates each session from a copy of sherpa-onnx's options with spinning off and,
// for a model file named by a ThreadsFor on the creating thread, its own intra-op thread count.
namespace OnnxSessionTuning {

// Once per process, before the first engine is made: every engine wrapper calls it. False when
// the loaded library is not the one these declarations fit (journalled once); the engines then
// run with sherpa-onnx's own options.
bool install();

// While alive, a session this thread creates for the model file takes this many intra-op threads
// (1: the calling thread alone, no pool). Scopes nest.
class ThreadsFor {
public:
    ThreadsFor(QByteArray modelPath, int threads);
    ~ThreadsFor();
    ThreadsFor(const ThreadsFor&) = delete;
    ThreadsFor& operator=(const ThreadsFor&) = delete;

    // The count the innermost scope on this thread gives the file, if any.
    static std::optional<int> threadsOf(const char* modelPath);

private:
    QByteArray m_path;
    int m_threads;
    const ThreadsFor* m_outer;
};

// While alive, the engines this thread creates share one session per model file: the first
// creates it, the others are handed the same one, and it is freed when the last of them is. A
// session serves several callers at once, so engines made this way decode side by side with one
// copy of the weights. Scopes nest; an inner one shares nothing with the outer.
class SharedSessions {
public:
    SharedSessions();
    ~SharedSessions();
    SharedSessions(const SharedSessions&) = delete;
    SharedSessions& operator=(const SharedSessions&) = delete;

    [[nodiscard]] OrtSession* sessionOf(const char* modelPath) const;
    void keep(const char* modelPath, OrtSession* session);
    void forget(OrtSession* session);
    [[nodiscard]] SharedSessions* outer() const { return m_outer; }

private:
    std::map<QByteArray, OrtSession*> m_sessions;
    SharedSessions* m_outer;
};

// While alive, a session this thread creates for the model file runs one call at a time: a call
// made while another runs waits for its turn, on any thread. For the lanes of a wide Whisper model,
// whose encoder passes side by side hold a gigabyte more. Scopes nest.
class OneCallAtATime {
public:
    explicit OneCallAtATime(QByteArray modelPath);
    ~OneCallAtATime();
    OneCallAtATime(const OneCallAtATime&) = delete;
    OneCallAtATime& operator=(const OneCallAtATime&) = delete;

    // Whether a scope on this thread names the file.
    static bool covers(const char* modelPath);

private:
    QByteArray m_path;
    const OneCallAtATime* m_outer;
};

// One float tensor: its shape and its values in order.
struct FloatTensor {
    std::vector<int64_t> shape;
    std::vector<float> values;
};

// A call of a session with one float input and one output, as an Answering sees it. The input is
// the caller's, valid during the call.
struct Call {
    OrtSession* session = nullptr;
    const char* inputName = nullptr;
    const char* outputName = nullptr;
    std::span<const int64_t> shape;
    std::span<const float> input;
    // Runs the model on the input as the call came; nothing when onnxruntime fails.
    std::function<std::optional<FloatTensor>()> run;
};

// While alive, every call of the sessions that has one float input and one output, on any thread,
// is first given to `answer`: the tensor it returns is the call's output (the model does not run
// for it), nothing lets the call run as it came. For work that knows a model's calls before its
// caller makes them, such as the diarizer's, whose calls are computed ahead on other threads.
// Nothing is answered when install() failed.
class Answering {
public:
    using Answer = std::function<std::optional<FloatTensor>(const Call&)>;
    Answering(std::vector<OrtSession*> sessions, Answer answer);
    ~Answering();
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    std::vector<OrtSession*> m_sessions;
};

// The arguments of one run as its caller made it. The outputs are the caller's to fill.
struct RunCall {
    OrtSession* session = nullptr;
    const char* const* inputNames = nullptr;
    const OrtValue* const* inputs = nullptr;
    std::size_t inputCount = 0;
    const char* const* outputNames = nullptr;
    std::size_t outputCount = 0;
    OrtValue** outputs = nullptr;
};

// While alive, every run of the sessions, on any thread, is made by `run` instead of their model:
// it fills the call's outputs and gives onnxruntime's status (nullptr for success). For a model the
// engine holds only for its interface, whose work another form of it does. Nothing is run this way
// when install() failed.
class RunningBy {
public:
    using Run = std::function<OrtStatus*(const RunCall&)>;
    RunningBy(std::vector<OrtSession*> sessions, Run run);
    ~RunningBy();
    RunningBy(const RunningBy&) = delete;
    RunningBy& operator=(const RunningBy&) = delete;

private:
    std::vector<OrtSession*> m_sessions;
};

// While alive, the first session this thread creates for the model file brings a session of the
// companion file, made from the same options (threads and all); the sessions created or handed out
// for the model file are kept too, as long as they live. Scopes nest.
class CompanionOf {
public:
    // The companion is created from the options of the file's first session, with threads
    // intra-op threads when given.
    CompanionOf(QByteArray modelPath, QByteArray companionPath, std::optional<int> threads = std::nullopt);
    // Releases the companion unless it was taken.
    ~CompanionOf();
    CompanionOf(const CompanionOf&) = delete;
    CompanionOf& operator=(const CompanionOf&) = delete;

    // The live sessions of the model file made under the scope.
    [[nodiscard]] const std::vector<OrtSession*>& sessions() const { return m_sessions; }
    // The companion, nothing when it would not load; release() it once done.
    [[nodiscard]] OrtSession* take();

    // The innermost scope on this thread that names the file, if any.
    static CompanionOf* covering(const char* modelPath);
    void made(OrtSession* session, bool created, const void* options);
    void forget(OrtSession* session);
    [[nodiscard]] CompanionOf* outer() const { return m_outer; }

private:
    QByteArray m_path;
    QByteArray m_companionPath;
    std::optional<int> m_threads;
    std::vector<OrtSession*> m_sessions;
    OrtSession* m_companion = nullptr;
    bool m_tried = false;
    CompanionOf* m_outer;
};

// Frees a session made here, such as a companion.
void release(OrtSession* session);

// A run straight to the model, past every scope.
OrtStatus* runStraight(const RunCall& call);

// onnxruntime's table once install() succeeded, else nothing.
const OrtApi* ortApi();

// Whether install() put our run entry in place, so that an Answering is asked.
bool answers();

// One run of the session on a float input, past any Answering; nothing when onnxruntime fails.
std::optional<FloatTensor> run(OrtSession* session, const char* inputName, const char* outputName,
                               std::span<const int64_t> shape, std::span<const float> input);

} // namespace OnnxSessionTuning
} // namespace sorvel::whisper
