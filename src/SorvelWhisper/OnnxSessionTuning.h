#pragma once

#include <QByteArray>
#include <map>
#include <optional>

struct OrtSession;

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

private:
    std::map<QByteArray, OrtSession*> m_sessions;
    SharedSessions* m_outer;
};

} // namespace OnnxSessionTuning
} // namespace sorvel::whisper
