#pragma once

// A recorder that answers as its script says, for what a sound server cannot be made to do on
// demand.

#include "Recording/Recorder.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelStorage/Async/Event.h"

#include <memory>

namespace sorvel::test {

using proto::ProtoRecorderClient;
using recorder::RecorderError;
using recorder::RecordingRescue;
using recorder::RecordingSessionMetadata;
using recorder::RecordingSessionState;

// What the scripted recorder answers. An operation with a held gate waits for it to open.
struct Script {
    std::optional<RecorderError::Case> startFails, pauseFails, stopFails;
    bool capturing = false;
    RecordingSessionState state = RecordingSessionState::Name::recording;
    bool holdStart = false, holdPause = false, holdStop = false;
    std::unique_ptr<async::Event> startGate = std::make_unique<async::Event>();
    std::unique_ptr<async::Event> pauseGate = std::make_unique<async::Event>();
    std::unique_ptr<async::Event> stopGate = std::make_unique<async::Event>();
    RecordingRescue::Outcome rescue;
    // The failure handler the recorder front installed last: the capture's report of a failure.
    ProtoRecorderClient::FailureHandler failures;
    // The journal handler it installed last: the capture's lines.
    ProtoRecorderClient::EventHandler events;
    int starts = 0, stops = 0, rescues = 0;
    int session = 0;
};

inline recorder::RecordingSessionMetadata sessionMetadata(int n, double paused = 0) {
    RecordingSessionMetadata metadata = recorder::RecordingFileRegistry::metadata(
        recorder::RecordingSessionID{QStringLiteral("s%1").arg(n)}, RecordingSessionState::Name::recording,
        QDateTime::currentDateTimeUtc());
    metadata.accumulatedPausedDuration = paused;
    return metadata;
}

inline proto::ProtoRecorderClient scripted(std::shared_ptr<Script> script) {
    ProtoRecorderClient client;
    client.start = [script](recorder::RecordingAudioSources) -> QCoro::Task<RecordingSessionMetadata> {
        ++script->starts;
        if (script->holdStart) co_await *script->startGate;
        if (script->startFails) throw RecorderError(*script->startFails);
        co_return sessionMetadata(++script->session);
    };
    const auto step = [script](double paused) -> QCoro::Task<RecordingSessionMetadata> {
        if (script->holdPause) co_await *script->pauseGate;
        if (script->pauseFails) throw RecorderError(*script->pauseFails);
        co_return sessionMetadata(script->session, paused);
    };
    client.pause = [step] { return step(1); };
    client.resume = [step] { return step(2); };
    client.stop = [script]() -> QCoro::Task<RecordingSessionMetadata> {
        ++script->stops;
        if (script->holdStop) co_await *script->stopGate;
        if (script->stopFails) throw RecorderError(*script->stopFails);
        co_return sessionMetadata(script->session);
    };
    client.currentState = [script]() -> QCoro::Task<RecordingSessionState> { co_return script->state; };
    client.isCapturingAudio = [script]() -> QCoro::Task<bool> { co_return script->capturing; };
    client.observeFailures = [script](ProtoRecorderClient::FailureHandler handler) -> QCoro::Task<> {
        script->failures = std::move(handler);
        co_return;
    };
    client.observeCaptureEvents = [script](ProtoRecorderClient::EventHandler handler) -> QCoro::Task<> {
        script->events = std::move(handler);
        co_return;
    };
    return client;
}

} // namespace sorvel::test
