#pragma once

// The recorder's two outside protocols, scripted, for the failure paths a live capture cannot
// be made to take; and a collector of diagnostics events.

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelRecorder/RecorderCaptureCoordinating.h"
#include "SorvelRecorder/RecorderPermissionChecking.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <chrono>
#include <exception>
#include <map>
#include <memory>

namespace sorvel::recorder::test {

// A step that runs when reached: it may wait until released, then fail with an error.
struct Step {
    bool held = false;
    std::exception_ptr error;
    int reached = 0;

    template <typename Error>
    void failWith(Error failure) {
        error = std::make_exception_ptr(std::move(failure));
    }
    QCoro::Task<> run() {
        ++reached;
        while (held) {
            auto waiting = QCoro::sleepFor(std::chrono::milliseconds(2));
            co_await waiting;
        }
        if (error) std::rethrow_exception(error);
    }
};

class ScriptedCoordinator final : public RecorderCaptureCoordinating {
public:
    std::map<QString, Step> steps;
    QStringList calls;

    QCoro::Task<> start(RecordingSessionPaths, RecordingAudioSources) override { return step("start"); }
    QCoro::Task<> pause() override { return step("pause"); }
    QCoro::Task<> resume() override { return step("resume"); }
    QCoro::Task<> stop() override { return step("stop"); }
    void observeFailures(std::function<void(RecorderError)>) override {}
    void observeEvents(std::function<void(const CaptureEvent&)>) override {}

private:
    QCoro::Task<> step(const char* name) {
        calls << QLatin1String(name);
        return steps[QLatin1String(name)].run();
    }
};

class ScriptedPermissions final : public RecorderPermissionChecking {
public:
    Step microphone;
    Step systemAudio;

    QCoro::Task<> requireMicrophonePermission() override { return microphone.run(); }
    QCoro::Task<> requireSystemAudioCapturePermission() override { return systemAudio.run(); }
};

struct CollectedEvent {
    diagnostics::DiagnosticsLogLevel level;
    QString category;
    QString message;
    diagnostics::DiagnosticsMetadata metadata;
};

struct EventCollector {
    std::shared_ptr<std::vector<CollectedEvent>> events = std::make_shared<std::vector<CollectedEvent>>();

    [[nodiscard]] diagnostics::DiagnosticsClient client() const {
        return {[events = events](diagnostics::DiagnosticsLogLevel level, const QString& category,
                                  const QString& message, const diagnostics::DiagnosticsMetadata& metadata) {
            events->push_back({level, category, message, metadata});
        }};
    }
    [[nodiscard]] QStringList categories() const {
        QStringList list;
        for (const CollectedEvent& event : *events)
            list << event.category;
        return list;
    }
};

} // namespace sorvel::recorder::test
