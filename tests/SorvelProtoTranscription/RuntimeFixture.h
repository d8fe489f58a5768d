/*
 * Builds a BatchTranscriptionRuntime around the fixture's own recognizer and lets a test choose
 * the worker client behind it. A test calls make() before it touches runtime, starts an operation
 * and then polls the state with waitForState. Reports and notices gather in shared containers that
 * outlive a replaced runtime, so a second make() in one test adds to them. Warmth is kept in the
 * user defaults and not in the runtime, so a test sets it before the preparation starts.
 */
#pragma once

#include "HostFixture.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

namespace sorvel::test {

// A runtime over the test's own in-process recognizer, its journal lines, notices and reports
// recorded, its supervisor on the manual clock.
class RuntimeTest : public HostTest {
protected:
    using State = proto::BatchTranscriptionRuntimeState;

    // Workers from the given client; none: the worker the build ships.
    proto::BatchTranscriptionRuntime& make(std::optional<proto::TranscriptionHelperClient> helper) {
        proto::BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = std::move(helper);
        if (!parts.helper)
            parts.helper = proto::TranscriptionHelperClient::live(std::nullopt, {}, 5, trace.sink(),
                                                                  clock.clock().sleep);
        parts.clock = clock.clock();
        parts.trace = trace.sink();
        parts.slowPreparation = [](double) {};
        // The callback holds its own share of the list, so it needs neither the fixture pointer
        // nor the runtime.
        parts.preparationReport = [reports = reports](const proto::ModelPreparationReport& report) {
            reports->push_back(report);
        };
        // Assigning the new runtime directly would build it while the old one still lives; the
        // reset keeps two runtimes from using one transcriber.
        runtime.reset();
        runtime = std::make_unique<proto::BatchTranscriptionRuntime>(transcriber, std::move(parts));
        runtime->showNotice = [notices = notices](const QString& text) { notices->append(text); };
        return *runtime;
    }
    proto::BatchTranscriptionRuntime& make(QStringList standInArguments) {
        return make(standIn(std::move(standInArguments)));
    }

    static void setWarm(bool warm) {
        auto defaults = UserDefaults::standard();
        if (warm)
            defaults->setValue(QLatin1String(proto::PreparationWarmth::key),
                               proto::PreparationWarmth::systemString());
        else
            defaults->remove(QLatin1String(proto::PreparationWarmth::key));
    }
    static bool isWarm() { return proto::PreparationWarmth::live().isWarm(); }
    bool waitForState(State::Case kind, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitUntil([&] { return runtime->state().kind == kind; }, timeout);
    }
    // The journal line of the runtime's last preparation outcome.
    [[nodiscard]] QString lastOutcome() const {
        // For "batch.preflight outcome=worker_chunkLost" this gives "worker_chunkLost"; with no
        // outcome yet it gives an empty string.
        const QStringList outcomes = trace.starting(QStringLiteral("batch.preflight outcome="));
        return outcomes.isEmpty() ? QString() : outcomes.last().section(QLatin1Char('='), 1);
    }

    // Declared before runtime, so it is destroyed after the runtime that was built on it.
    whisper::WhisperLocalTranscriber transcriber{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)))};
    std::shared_ptr<std::vector<proto::ModelPreparationReport>> reports =
        std::make_shared<std::vector<proto::ModelPreparationReport>>();
    std::shared_ptr<QStringList> notices = std::make_shared<QStringList>();
    std::unique_ptr<proto::BatchTranscriptionRuntime> runtime;
    std::vector<QCoro::Task<>> running;
};

} // namespace sorvel::test
