#pragma once

#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/ParakeetEngine.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::proto {

// Why the dictation model was not prepared, for the user (reason) and the journal (detail).
struct ParakeetPreparationFailure {
    enum class Kind { download, modelFiles, modelLoad };

    Kind kind = Kind::modelLoad;
    QString reason;
    QString detail;

    // The home folder in the detail becomes "~".
    static ParakeetPreparationFailure from(std::exception_ptr error, const QString& home);
    static bool isMissingFiles(std::exception_ptr error);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindNamed(const QString& raw);

    friend bool operator==(const ParakeetPreparationFailure&, const ParakeetPreparationFailure&) = default;
};

struct ParakeetNotice {
    enum class Kind { fetchingFromMirror, installedFromMirror, ready, failed };
    Kind kind = Kind::ready;
    std::optional<ParakeetPreparationFailure> failure;

    friend bool operator==(const ParakeetNotice&, const ParakeetNotice&) = default;
};

// No ready dictation model could be had; the text is the status of that moment.
class ParakeetUnavailableError final : public SorvelError {
public:
    explicit ParakeetUnavailableError(QString reason)
        : m_reason(std::move(reason)) {}
    [[nodiscard]] const QString& reason() const { return m_reason; }
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.ParakeetUnavailableError"); }
    [[nodiscard]] QString userText() const override { return m_reason; }

private:
    QString m_reason;
};

// The dictation model as the application sees it: its phase with a Russian status, the one way to
// prepare it (single-flight) and the one way to turn dictated samples into text. Main thread.
class ParakeetState : public QObject {
    Q_OBJECT
    // "unknown", "downloading", "loading", "ready", "failed".
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY phaseChanged)

public:
    struct Phase {
        enum class Kind { unknown, downloading, loading, ready, failed };
        Kind kind = Kind::unknown;
        std::optional<double> progress; // downloading
        QString reason;                 // failed

        friend bool operator==(const Phase&, const Phase&) = default;
    };
    using Journal = std::function<void(const ParakeetNotice&)>;
    // Set when the preparation has ended, well or not.
    using Preparation = std::shared_ptr<async::Event>;

    static ParakeetState& shared();
    explicit ParakeetState(std::shared_ptr<whisper::ParakeetEngine> engine, Journal journal = &ParakeetState::trace,
                           QObject* parent = nullptr);
    ~ParakeetState() override;

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] QString phaseName() const;
    [[nodiscard]] QString statusText() const { return statusText(m_phase); }
    static QString statusText(const Phase& phase);
    [[nodiscard]] whisper::ParakeetEngine& engine() { return *m_engine; }

    // None once ready; the running preparation while one runs.
    Preparation prepare();
    Q_INVOKABLE void retry() { prepare(); }
    // ParakeetUnavailableError when no ready model can be had; the recognizer's errors pass on.
    QCoro::Task<whisper::DictationSpeechResult> transcribe(std::vector<float> samples);

    // The default journal: journal lines, and a diagnostics warning for a failure.
    static void trace(const ParakeetNotice& notice);

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);
    void applyStage(whisper::ParakeetEngine::Stage stage);
    QCoro::Task<> run(Preparation done, bool mustDownload);

    std::shared_ptr<whisper::ParakeetEngine> m_engine;
    Journal m_journal;
    Phase m_phase;
    Preparation m_preparation;
};

} // namespace sorvel::proto
