#pragma once

#include "SorvelProto/Transcription/BatchTranscriptionRuntimeState.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/Stream.h"
#include "SorvelWhisper/WhisperLiveTranscriber.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::proto {

class AgentLiveConsent;
struct AgentHooks;
class Library;
class LiveCaptionsWindow;

// What live captions take from other parts of the application. Each hook is empty (does nothing)
// until the part that owns it fills it; all are called on the main thread.
struct LiveCaptionsHooks {
    // AppState.shared.showNotice(text)
    std::function<void(const QString&)> showNotice;
    // NoticeCenter.shared.post(.ready, title, detail, item)
    std::function<void(const QString& title, const QString& detail, int item)> postReady;
    // AppState.shared.openItem(item, filter: .all)
    std::function<void(int item)> openItem;
    // Sound(rawValue).play()
    std::function<void(const QString&)> playSound;

    static LiveCaptionsHooks& shared();
};

// Captions of the microphone while the user speaks, shown in a floating panel; when they stop,
// the whole capture is transcribed once more and, if it holds speech, saved as a text record
// and opened. The assistant may read them only with the user's grant for the session. Each
// session has a generation: an earlier session's final pass never closes a newer one's panel,
// and a stop during the start ends the capture once the transcriber answers; a start waits for
// an earlier session's start or final pass, which still holds the transcriber. Main thread.
class LiveCaptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString settled READ settled NOTIFY textChanged)
    Q_PROPERTY(QString draft READ draft NOTIFY textChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    // Why the last start failed; empty when it did not.
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    // This session's identifier towards the assistant; empty while captions are off.
    Q_PROPERTY(QString agentSessionID READ agentSessionIDText NOTIFY agentSessionIDChanged)
    // The settled text and the draft, the newest 400 characters.
    Q_PROPERTY(QString visible READ visible NOTIFY textChanged)
    // The elapsed time as "mm:ss" (minutes go on past 59).
    Q_PROPERTY(QString clock READ clock NOTIFY elapsedChanged)

public:
    // The parts captions work with; the application's by default.
    struct Parts {
        // Made on first use and kept.
        std::function<std::unique_ptr<whisper::WhisperLiveTranscriber>()> makeTranscriber;
        std::function<BatchTranscriptionRuntimeState()> batchState;
        // Whether work keeps a ready meeting model (absent: it always does), and how one that
        // nothing keeps is let go before the captions take the speech runtime.
        std::function<bool()> meetingModelKept;
        std::function<QCoro::Task<>()> letGoOfMeetingModel;
        Library* library = nullptr;
        AgentLiveConsent* consent = nullptr;
        AgentHooks* agent = nullptr;
        LiveCaptionsHooks* hooks = nullptr;
        LiveCaptionsWindow* window = nullptr;
        std::function<QDateTime()> now = &QDateTime::currentDateTime;

        static Parts application();
    };

    explicit LiveCaptions(Parts parts, QObject* parent = nullptr);
    ~LiveCaptions() override;
    static LiveCaptions& shared();

    // Nothing while running; refused while a preparation or work keeps the meeting model loaded.
    Q_INVOKABLE void start();
    // Whether a start would be refused for the meeting model.
    [[nodiscard]] static bool meetingModelBlocks(const BatchTranscriptionRuntimeState& state, bool keptForWork);
    // Nothing while off.
    Q_INVOKABLE void stop();

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] const QString& settled() const { return m_settled; }
    [[nodiscard]] const QString& draft() const { return m_draft; }
    [[nodiscard]] double level() const { return m_level; }
    [[nodiscard]] double elapsed() const { return m_elapsed; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const std::optional<QString>& agentSessionID() const { return m_agentSessionID; }
    [[nodiscard]] QString agentSessionIDText() const { return m_agentSessionID.value_or(QString()); }
    [[nodiscard]] QString visible() const { return visible(m_settled, m_draft); }
    [[nodiscard]] QString clock() const { return clock(m_elapsed); }

    static QString visible(const QString& settled, const QString& draft);
    static QString clock(double elapsed);
    // "1 знак", "3 знака", "11 знаков": the saved text's length in the notice.
    static QString characterCount(int count);
    // "d MMMM, HH:mm" in Russian, the month in the genitive: "14 декабря, 20:41".
    static QString stamp(const QDateTime& when);
    // The final pass's text as a record keeps it: through the hallucination filter as one
    // segment with no audio file; nothing when blank or filtered away.
    static std::optional<QString> worthSaving(const QString& text);
    static const QString& refusal();
    static const QString& nothingToSave();

Q_SIGNALS:
    void runningChanged();
    void textChanged();
    void levelChanged();
    void elapsedChanged();
    void failureChanged();
    void agentSessionIDChanged();

private:
    struct Session {
        quint64 generation = 0;
        // The transcriber's start has answered with its updates.
        bool answered = false;
        // stop() came: the session's updates are no longer shown.
        bool stopped = false;
    };

    whisper::WhisperLiveTranscriber& transcriber();
    QCoro::Task<> startTranscriber(std::shared_ptr<Session> session);
    QCoro::Task<> pump(std::shared_ptr<Session> session,
                       async::Stream<whisper::LiveTranscriptUpdate> updates);
    QCoro::Task<> finalPass(std::shared_ptr<Session> session);
    void save(const QString& text);
    void closePanel(quint64 generation);
    void endConsent();
    void clearTranscriptBuffer();
    void showNotice(const QString& text) const;
    void tellAgent() const;

    void setRunning(bool running);
    void setText(const QString& settled, const QString& draft);
    void setLevel(double level);
    void setElapsed(double elapsed);
    void setFailure(const std::optional<QString>& failure);
    void setAgentSessionID(const std::optional<QString>& id);

    Parts m_parts;
    std::unique_ptr<whisper::WhisperLiveTranscriber> m_live;
    std::shared_ptr<Session> m_session;
    // The transcriber takes one call at a time: set once the latest start or final pass has its
    // answer, and the next one waits for it.
    std::shared_ptr<async::Event> m_lastCall;
    quint64 m_generation = 0;
    bool m_running = false;
    QString m_settled;
    QString m_draft;
    double m_level = 0;
    double m_elapsed = 0;
    std::optional<QString> m_failure;
    std::optional<QString> m_agentSessionID;
};

} // namespace sorvel::proto
