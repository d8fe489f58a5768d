#pragma once

#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/Stream.h"
#include "SorvelWhisper/SampleTranscriber.h"
#include "SorvelWhisper/WhisperError.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::test {

// Reads a stream to its end into a list the test looks at.
template <typename T>
struct Collected {
    std::vector<T> values;
    bool ended = false;
};

template <typename T>
QCoro::Task<> collect(async::Stream<T> stream, std::shared_ptr<Collected<T>> into) {
    for (;;) {
        auto next = stream.next();
        std::optional<T> value = co_await next;
        if (!value) break;
        into->values.push_back(std::move(*value));
    }
    into->ended = true;
}

namespace detail {
inline QCoro::Task<QString> noted(QCoro::Task<QString> transcription, std::shared_ptr<QStringList> returned) {
    const QString text = co_await transcription;
    returned->append(text);
    co_return text;
}
} // namespace detail

// The transcriber's functions, with every text it returns appended to the list, unchanged.
inline whisper::SampleTranscriber noting(whisper::SampleTranscriber functions,
                                         std::shared_ptr<QStringList> returned) {
    functions.transcribe = [inner = functions.transcribe, returned](std::vector<float> samples,
                                                                    std::stop_token stop) {
        return detail::noted(inner(std::move(samples), std::move(stop)), returned);
    };
    return functions;
}

// A transcriber the test scripts: it counts leases, preparations and what it was asked to hear.
struct ScriptedTranscriber {
    struct State {
        std::optional<whisper::WhisperRuntimeLease> lease;
        int reservations = 0;
        int releases = 0;
        int preparations = 0;
        std::exception_ptr prepareFailure;
        std::exception_ptr reserveFailure;
        std::vector<std::vector<float>> heard;
        // What a transcription returns for the samples; empty: "".
        std::function<QString(const std::vector<float>&)> answer;
        // When set, a transcription fails with it.
        std::exception_ptr transcribeFailure;
        // When set, a transcription answers only once it is set.
        std::shared_ptr<async::Event> gate;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    [[nodiscard]] bool leaseHeld() const { return state->lease.has_value(); }

    [[nodiscard]] whisper::SampleTranscriber functions() const {
        whisper::SampleTranscriber functions;
        functions.reserveLiveRuntime = [state = state] {
            if (state->reserveFailure) std::rethrow_exception(state->reserveFailure);
            if (state->lease) throw whisper::WhisperError::runtimeBusy(state->lease->activity);
            ++state->reservations;
            state->lease = whisper::WhisperRuntimeLease{QUuid::createUuid(),
                                                        whisper::WhisperRuntimeActivity::liveCaptions};
            return *state->lease;
        };
        functions.releaseLiveRuntime = [state = state](const whisper::WhisperRuntimeLease& lease) {
            ++state->releases;
            if (state->lease == lease) state->lease.reset();
        };
        functions.prepare = [state = state] { return prepare(state); };
        functions.transcribe = [state = state](std::vector<float> samples, std::stop_token) {
            return transcribe(state, std::move(samples));
        };
        return functions;
    }

private:
    static QCoro::Task<> prepare(std::shared_ptr<State> state) {
        ++state->preparations;
        if (state->prepareFailure) std::rethrow_exception(state->prepareFailure);
        co_return;
    }
    static QCoro::Task<QString> transcribe(std::shared_ptr<State> state, std::vector<float> samples) {
        state->heard.push_back(samples);
        if (const std::shared_ptr<async::Event> gate = state->gate) co_await *gate;
        if (state->transcribeFailure) std::rethrow_exception(state->transcribeFailure);
        co_return state->answer ? state->answer(samples) : QString();
    }
};

// The error a task ended with, of the expected type; fails the test otherwise.
template <typename Error, typename T>
std::optional<Error> failureOf(const std::shared_ptr<Outcome<T>>& outcome) {
    if (!outcome->done) {
        ADD_FAILURE() << "the task has not ended";
        return std::nullopt;
    }
    if (!outcome->error) {
        ADD_FAILURE() << "the task succeeded";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome->error);
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
    }
    return std::nullopt;
}

// Starts a task and keeps its outcome; the task itself is kept in the list.
template <typename T>
std::shared_ptr<Outcome<T>> started(QCoro::Task<T> task, std::vector<QCoro::Task<>>& keep) {
    auto outcome = std::make_shared<Outcome<T>>();
    keep.push_back(capture(std::move(task), outcome));
    return outcome;
}

// The same for a task without a value: its outcome holds true once it succeeded.
inline std::shared_ptr<Outcome<bool>> started(QCoro::Task<> task, std::vector<QCoro::Task<>>& keep) {
    return started(detail::finished(std::move(task)), keep);
}

} // namespace sorvel::test
