#pragma once

#include "SorvelStorage/SorvelError.h"
#include "VoiceEmbedder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::proto {

// The voice-print directory. Here: the speaker-embedding model's lifecycle (one preparation
// shared by all who ask, its phase, a failure remembered until the user retries) and the
// numeric and file side of voice prints. Main thread only.
class Voiceprints : public QObject {
    Q_OBJECT

public:
    // The model's state as the user sees it.
    struct ModelPhase {
        enum class Kind { idle, downloading, loading, ready, failed };

        Kind kind = Kind::idle;
        // downloading: the fraction done, or nothing while it is unknown.
        std::optional<double> fraction;
        // failed: the text shown to the user.
        QString text;

        static ModelPhase idle() { return {}; }
        static ModelPhase downloading(std::optional<double> fraction) {
            return {Kind::downloading, fraction, {}};
        }
        static ModelPhase loading() { return {Kind::loading, std::nullopt, {}}; }
        static ModelPhase ready() { return {Kind::ready, std::nullopt, {}}; }
        static ModelPhase failed(QString text) { return {Kind::failed, std::nullopt, std::move(text)}; }

        friend bool operator==(const ModelPhase&, const ModelPhase&) = default;
    };

    // engine() while the model has failed; its reason is the failure's text.
    class ModelUnavailable final : public SorvelError {
    public:
        explicit ModelUnavailable(QString reason)
            : m_reason(std::move(reason)) {}
        [[nodiscard]] const QString& reason() const { return m_reason; }
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("Voiceprints.ModelUnavailable");
        }
        [[nodiscard]] QString userText() const override { return m_reason; }

    private:
        QString m_reason;
    };

    using Engine = std::shared_ptr<VoiceEmbedder>;
    // Called on the main thread with each phase the loader reaches.
    using PhaseCallback = std::function<void(ModelPhase)>;
    using ModelLoader = std::function<QCoro::Task<Engine>(PhaseCallback)>;

    // A stretch of a record's audio, in seconds.
    struct Chunk {
        double start = 0;
        double length = 0;
        friend bool operator==(const Chunk&, const Chunk&) = default;
    };
    // One transcript turn as the chunks read it: its voice and its start (nothing when its
    // time text does not read as one).
    struct TurnStart {
        int voice = 0;
        std::optional<double> start;
    };
    // What the computation reads of the records library.
    struct Records {
        std::function<std::vector<TurnStart>(qint64 item)> turns;
        std::function<std::optional<QString>(qint64 item)> audio;
    };

    explicit Voiceprints(QObject* parent = nullptr);
    ~Voiceprints() override;

    static Voiceprints& shared();

    // ---- Model lifecycle ----
    // The engine, prepared on first demand; concurrent callers share one preparation.
    // ModelUnavailable while the model has failed; the preparation's error when it fails now.
    QCoro::Task<Engine> engine();
    // From failed back to idle; a refused install is deleted first, so the retry downloads.
    void resetModel();
    [[nodiscard]] const ModelPhase& model() const { return m_model; }
    // The loader; loadFromMirror unless replaced.
    ModelLoader loadModel = [](PhaseCallback phase) { return loadFromMirror(std::move(phase)); };

    // Installs the model when a file is missing, then loads it off the main thread;
    // VoiceModelMirror::MirrorError (loadFailed with the engine's domain and code) on failure.
    static QCoro::Task<Engine> loadFromMirror(PhaseCallback phase);

    // ---- Computation ----
    // The records library as the computation reads it: the shared library unless replaced.
    static Records& records();
    // The stretches of the record's audio where the voice speaks, longest first.
    static std::vector<Chunk> cleanChunks(qint64 item, int voiceID);
    // The same over plain values: the record's turns in order and its audio's length.
    static std::vector<Chunk> cleanChunks(const std::vector<TurnStart>& turns, int voiceID, double duration);
    // One stretch of an audio file as 16 kHz mono samples, read by seeking straight to it.
    // ForeignError when the file cannot be read.
    static std::vector<float> samples(const QString& file, double at, double seconds);
    static double similarity(const std::vector<float>& a, const std::vector<float>& b);
    static std::optional<std::vector<float>> average(const std::vector<std::vector<float>>& vectors);
    static std::optional<std::vector<float>> median(const std::vector<std::vector<float>>& vectors);
    // "<UUID>.caf" in the data folder's "Voices": 32-bit float, 16 kHz, mono; nothing for
    // 16,000 samples or fewer, or when it cannot be written (journalled).
    static std::optional<QString> saveClip(const std::vector<float>& samples);
    // Deletes a clip of the clips folder; any other name is left alone.
    static void drop(const std::optional<QString>& clip);
    static bool isAuto(const QString& name);
    static int percent(double score);

Q_SIGNALS:
    void modelChanged();

private:
    struct Preparation;

    QCoro::Task<Engine> prepareModel();
    QCoro::Task<> runPreparation(std::shared_ptr<Preparation> preparation);
    void setModel(ModelPhase phase);

    ModelPhase m_model;
    Engine m_embedder;
    std::shared_ptr<Preparation> m_loading;
    bool m_brokenInstall = false;
};

} // namespace sorvel::proto
