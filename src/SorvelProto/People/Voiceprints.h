#pragma once

#include "Library/LibraryHooks.h"
#include "SorvelStorage/SorvelError.h"
#include "VoiceEmbedder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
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

    // One embedding of one person's voice from one record, with its clip.
    struct Print {
        QString name;
        std::optional<QUuid> person;
        std::vector<float> vector;
        qint64 fromItem = 0;
        std::optional<QString> clip;
        std::optional<double> at;
        std::optional<double> seconds;
        QDateTime updated;

        friend bool operator==(const Print&, const Print&) = default;
    };
    // A voice as measured: its vector, where its central speech starts, how well its pieces
    // agree and how much speech it rests on.
    struct Measure {
        std::vector<float> vector;
        double at = 0;
        double purity = 1;
        double spoke = 0;
        friend bool operator==(const Measure&, const Measure&) = default;
    };
    struct Heard {
        std::vector<float> vector;
        double at = 0;
        std::optional<QString> clip;
        double purity = 1;
        double spoke = 0;
    };
    struct Learnt {
        std::vector<float> vector;
        double at = 0;
        std::optional<QString> clip;
    };
    struct Collected {
        bool ready = false;
        double seconds = 0;
        int records = 0;
        friend bool operator==(const Collected&, const Collected&) = default;
    };
    // A person with their best print's similarity, never below 0.
    struct Match {
        Person person;
        double score = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    static inline const QString fileName = QStringLiteral("proto-voices.json");
    static constexpr double lowestPurity = 0.7;
    static constexpr double sureScore = 0.85;
    static constexpr double sureLead = 0.05;

    // Reads the prints file; an unreadable one is set aside before anything writes over it.
    explicit Voiceprints(QObject* parent = nullptr);
    ~Voiceprints() override;

    static Voiceprints& shared();
    // The shared store when something has made it already.
    static Voiceprints* existing();
    // Forgets the prints, the measurements and the model and reads the file of now again, as a
    // new start would; a model being prepared is left to finish. For tests, whose shared store
    // outlives each of them while each has a home of its own.
    void reopen();

    // ---- The store ----
    [[nodiscard]] const std::vector<Print>& prints() const { return m_prints; }
    // Notifies only on a change; does not save.
    void setPrints(std::vector<Print> prints);
    [[nodiscard]] const QSet<QString>& messy() const { return m_messy; }
    void setMessy(QSet<QString> messy);
    [[nodiscard]] bool busy() const { return m_busy; }
    // Measurements by "<record>:<voice>", memory only.
    [[nodiscard]] std::map<QString, Measure>& known() { return m_known; }
    // The record's turns or audio were replaced: its measurements and mixed marks are stale.
    void forgetRecord(qint64 item);

    // False, with nothing changed but its own clip deleted, for a print the file cannot carry.
    bool remember(const Person& person, qint64 item, const Heard& heard);
    void note(bool messy, qint64 item, int voice);
    void rename(const QUuid& person, const QString& oldName, const QString& to);
    void move(qint64 fromItem, const Person& of, const Person& to);
    void move(const Person& all, const Person& to);
    void forget(const QUuid& person, const QString& named);
    void attach(const QUuid& person, const QString& toPrintNamed, qint64 fromItem);
    void forget(const QString& name);
    void drop(qint64 printFrom, const Person& of);
    // Every print and clip; an empty prints file is written in their place. The failure's
    // description when that file could not be written (journalled).
    std::optional<QString> forgetAll();
    void adoptOldPrints();
    void sweepClips();

    // ---- Measuring, matching, learning ----
    QCoro::Task<std::optional<Heard>> voiceVector(qint64 item, int voiceID, bool keepClip);
    QCoro::Task<std::optional<Match>> guess(qint64 item, int voiceID);
    QCoro::Task<std::vector<Match>> candidates(qint64 item, int voiceID);
    [[nodiscard]] bool isMessy(qint64 item, int voice) const;
    QCoro::Task<std::optional<Learnt>> learn(qint64 item, int voiceID, Person as);
    QCoro::Task<> learnFromNamed();
    [[nodiscard]] Collected collected(const QUuid& person) const;
    // The status line's retry: resets a failed model, prepares it again, then learns.
    void retryModel();

    // The prints file's bytes; nothing when a vector holds a value JSON cannot carry.
    static std::optional<QByteArray> encode(const std::vector<Print>& prints);
    // The prints of the file; throws on a file that is not a list of prints. A print whose
    // vector is not the model's length or holds a value a float cannot carry (1e39 reads as
    // infinity) is left out and counted in `refused`: it would match nothing and stop every save.
    static std::vector<Print> decode(const QByteArray& bytes, std::size_t* refused = nullptr);
    // The prints that still read, entry by entry, so that one that does not costs only itself.
    struct FileRead {
        std::vector<Print> prints;
        // The file read as written, every entry a print.
        bool whole = true;
        int lost = 0;
        std::size_t refused = 0;
    };
    static FileRead read(const QByteArray& bytes);
    // Whether the file can carry the print: every number in it finite.
    static bool encodable(const Print& print);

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
    void printsChanged();
    void messyChanged();
    void busyChanged();

private:
    void loadStore();
    void save();
    // One pass of learnFromNamed over the records as they are when it starts.
    QCoro::Task<> walkNamed();
    static QString forgetAllFailed(const QString& reason);
    [[nodiscard]] std::vector<Match> ordered(const std::vector<float>& vector) const;
    void setBusy(bool busy);

    struct Preparation;

    QCoro::Task<Engine> prepareModel();
    QCoro::Task<> runPreparation(std::shared_ptr<Preparation> preparation);
    void setModel(ModelPhase phase);

    ModelPhase m_model;
    Engine m_embedder;
    std::shared_ptr<Preparation> m_loading;
    bool m_brokenInstall = false;
    std::vector<Print> m_prints;
    QSet<QString> m_messy;
    std::map<QString, Measure> m_known;
    bool m_busy = false;
    int m_learning = 0;
    // A walk over the named records runs, and another was asked for meanwhile.
    bool m_walking = false;
    bool m_walkAgain = false;
    bool m_readOnly = false;
};

} // namespace sorvel::proto
