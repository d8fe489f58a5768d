#pragma once

#include "SorvelSpeech/LocalSpeechSynthesizer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

namespace sorvel::proto {

// The one read-aloud state of the application: reads a text aloud with the local voice, tracks
// what is read, whether sound has begun, how far the reading has got, the voice model's state
// and the last failure. read() returns at once; its task stops what was playing, prepares the
// voice when needed and plays. A generation counter makes every late end of a reading that was
// replaced or stopped harmless. Main thread only; the synthesizer's callbacks only post here.
class Speech : public QObject {
    Q_OBJECT
    // "modelMissing", "downloading", "loading", "failed", "downloaded", "ready".
    Q_PROPERTY(QString runtime READ runtimeName NOTIFY runtimeChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY runtimeChanged)
    // The preparation's percent, or undefined when none is under way.
    Q_PROPERTY(QVariant modelProgress READ modelProgressValue NOTIFY runtimeChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY runtimeChanged)
    // "transcript", "summary", "note", "answer", or "" when nothing is read.
    Q_PROPERTY(QString source READ sourceName NOTIFY sourceChanged)
    Q_PROPERTY(bool speaking READ speaking NOTIFY speakingChanged)
    Q_PROPERTY(bool warmingUp READ warmingUp NOTIFY warmingUpChanged)
    // The last failure's text, "" when none.
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    // Writable for two-way bindings; writes are ignored.
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY readingChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY readingChanged)
    Q_PROPERTY(QString estimateText READ estimateText NOTIFY readingChanged)
    // The read-aloud button's face.
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY runtimeChanged)
    Q_PROPERTY(QString buttonTip READ buttonTip NOTIFY runtimeChanged)

public:
    enum class Source { transcript, summary, note, answer };

    // The application's configuration: voice "aiden", language "russian", budget 150, -400 cents,
    // pauses of at most 0.6 s, the default download base.
    static speech::SpeechRuntimeConfiguration applicationConfiguration();
    static Speech& shared();
    explicit Speech(std::unique_ptr<speech::LocalSpeechSynthesizer> synthesizer, QObject* parent = nullptr);
    ~Speech() override;

    void read(Source source, const QString& text);
    // The same with the source by name; an unknown name reads nothing.
    Q_INVOKABLE void read(const QString& source, const QString& text);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void downloadModel();
    // The read-aloud button's click: reads when ready, prepares when not, nothing while preparing.
    Q_INVOKABLE void press(const QString& source, const QString& text);

    [[nodiscard]] const speech::SpeechRuntimeState& runtime() const { return m_runtime; }
    [[nodiscard]] QString runtimeName() const { return m_runtime.caseName(); }
    [[nodiscard]] bool ready() const { return m_runtime.isReady(); }
    [[nodiscard]] std::optional<int> modelProgress() const { return modelProgress(m_runtime); }
    [[nodiscard]] QVariant modelProgressValue() const;
    [[nodiscard]] QString statusText() const { return statusText(m_runtime); }
    [[nodiscard]] std::optional<Source> source() const { return m_source; }
    [[nodiscard]] QString sourceName() const;
    [[nodiscard]] bool speaking() const { return m_speaking; }
    [[nodiscard]] bool warmingUp() const { return m_warmingUp; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] double elapsed() const { return m_elapsed; }
    [[nodiscard]] double estimate() const { return m_estimate; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] double fraction() const;
    void setFraction(double) {}
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QString estimateText() const;
    [[nodiscard]] QString buttonTitle() const { return buttonTitle(m_runtime); }
    [[nodiscard]] QString buttonTip() const { return buttonTip(m_runtime); }
    [[nodiscard]] speech::LocalSpeechSynthesizer& synthesizer() { return *m_synthesizer; }

    // "%02d:%02d" of the seconds rounded half away from zero; minutes unbounded.
    static QString clock(double seconds);
    // A text's expected reading time: a second per 14 characters, at least 2.
    static double estimateFor(const QString& text);
    static QString statusText(const speech::SpeechRuntimeState& state);
    // Percent while downloading or loading (0 without a known progress); none otherwise.
    static std::optional<int> modelProgress(const speech::SpeechRuntimeState& state);
    static QString buttonTitle(const speech::SpeechRuntimeState& state);
    static QString buttonTip(const speech::SpeechRuntimeState& state);
    static std::optional<Source> sourceFromName(const QString& name);

Q_SIGNALS:
    void runtimeChanged();
    void sourceChanged();
    void speakingChanged();
    void warmingUpChanged();
    void failureChanged();
    void elapsedChanged();
    void readingChanged();

private:
    QCoro::Task<> readTask(QString text, int generation);
    QCoro::Task<> stopTask(int generation);
    QCoro::Task<> prepareTask();
    void resetPlayback();
    void report(const QString& message);
    void beginPlayback();
    void setRuntime(speech::SpeechRuntimeState state);
    void setSource(std::optional<Source> source);
    void setSpeaking(bool on);
    void setWarmingUp(bool on);
    void setFailure(std::optional<QString> failure);
    void setElapsed(double seconds);
    // The handlers handed to the synthesizer: from any thread, they post here.
    speech::LocalSpeechSynthesizer::Progress progressHandler();
    speech::LocalSpeechSynthesizer::NoticeHandler noticeHandler();
    static void traceNotice(const speech::SpeechPreparationNotice& notice);

    std::unique_ptr<speech::LocalSpeechSynthesizer> m_synthesizer;
    // The ticker: every 0.2 s while sound is heard, elapsed follows startedAt. The read task has no
    // handle: a replaced one sees its generation is no longer current and does nothing more.
    QTimer m_ticker;
    std::optional<QElapsedTimer> m_startedAt;
    double m_estimate = 0;
    int m_generation = 0;
    bool m_stoppedByPerson = false;
    speech::SpeechRuntimeState m_runtime;
    std::optional<Source> m_source;
    bool m_speaking = false;
    std::optional<QString> m_failure;
    double m_elapsed = 0;
    bool m_warmingUp = false;
};

} // namespace sorvel::proto
