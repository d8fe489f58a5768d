#pragma once

#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/BatchSessionLines.h"
#include "SorvelWhisper/BatchSessionRuntime.h"

#include <QStringList>
#include <deque>
#include <mutex>

namespace sorvel::test {

// A speech runtime that plays a script, for the session loop: the preparation's readiness
// values and end, readiness, and each transcription's progress and outcome. A step left open
// ("hang") waits until the loop cancels it.
class ScriptedRuntime final : public whisper::BatchSessionRuntime {
public:
    struct Preparation {
        std::vector<whisper::WhisperRuntimeState> states;
        std::exception_ptr error;
        bool hang = false;
    };
    struct Transcription {
        std::vector<double> progress;
        std::optional<whisper::TranscriptionResult> result;
        std::exception_ptr error;
        bool hang = false;
        // Returns the result even when cancelled.
        bool ignoreCancel = false;
    };

    Preparation preparation;
    bool ready = true;
    Transcription transcription;

    int preparationsStarted = 0;
    QStringList transcribedPaths;
    QList<std::optional<QString>> transcribedLanguages;

    whisper::WhisperRuntimePreparationStream preparationEvents() override;
    QCoro::Task<bool> isReady() override;
    QCoro::Task<whisper::TranscriptionResult> transcribe(QString audioFilePath,
                                                         std::optional<QString> language,
                                                         std::function<void(double)> progress,
                                                         std::stop_token stop) override;

private:
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> m_callbacks;
};

// Lines handed to the loop as the test adds them; end() ends the input.
class ScriptedLines final : public whisper::BatchSessionLines {
public:
    void add(const QByteArray& line, bool tooLong = false);
    void end();
    QCoro::Task<std::optional<whisper::BatchSessionLine>> next() override;
    int taken = 0;

private:
    std::deque<whisper::BatchSessionLine> m_lines;
    bool m_ended = false;
    async::Event m_changed;
};

} // namespace sorvel::test
