#pragma once

#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/DictationSessionID.h"

#include <QCoro/QCoroTask>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::proto {

struct SystemDictationPhase {
    enum class Kind { idle, starting, recording, cancelling, finishing, failed };
    Kind kind = Kind::idle;
    whisper::DictationSessionID session;

    friend bool operator==(const SystemDictationPhase&, const SystemDictationPhase&) = default;
};

// How dictated text reached the front application: pasted (into the named application, or into
// ours when none is named) or only copied.
struct SystemDictationDelivery {
    enum class Kind { pasted, copied };
    Kind kind = Kind::copied;
    std::optional<QString> target;

    friend bool operator==(const SystemDictationDelivery&, const SystemDictationDelivery&) = default;
};

// Capture and recognition.
struct SystemDictationClient {
    std::function<QCoro::Task<>(whisper::DictationSessionID, std::stop_token)> start;
    std::function<QCoro::Task<QString>(whisper::DictationSessionID)> finish;
    std::function<QCoro::Task<bool>(whisper::DictationSessionID)> cancel;

    // The shared dictation engine, with the key held.
    static SystemDictationClient live();
};

// Whether text can be typed into other applications, and the typing.
struct SystemDictationOutputClient {
    std::function<bool()> canInsert;
    std::function<QCoro::Task<SystemDictationDelivery>(QString)> deliver;

    // The clipboard and a typed Ctrl+V on X11; a Wayland session cannot insert.
    static SystemDictationOutputClient live();
};

struct SystemDictationPresentationClient {
    std::function<void()> playStart;
    std::function<void()> playStop;
    std::function<void()> showTerminal;
    std::function<void()> requestAccessibility;

    static SystemDictationPresentationClient live();
};

// System-wide dictation: one session at a time from key to inserted text, each step tagged with
// its session so that a late answer of an abandoned session never moves a newer one. Publishes
// the one-line outcome the pill shows. Main thread.
class Dictation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString landed READ landedText NOTIFY landedChanged)
    Q_PROPERTY(bool active READ active NOTIFY systemPhaseChanged)
    // The identifier of the application's own field that in-app dictation writes into
    // ("record.title", "speaker.name.<voice>"); in-app dictation does not exist, so it stays empty.
    Q_PROPERTY(QString target READ targetText NOTIFY targetChanged)

public:
    using Uptime = std::function<double()>;

    static QString permissionText();
    static QString copiedText();
    static inline const char* restartText = "Не удалось остановить диктовку — перезапусти SORVEL";

    // Over the shared dictation engine, the pill and the text insertion.
    static Dictation& shared();
    static Dictation* create(QQmlEngine*, QJSEngine*);

    Dictation(SystemDictationClient system, SystemDictationOutputClient output,
              SystemDictationPresentationClient presentation, Uptime uptime = {}, QObject* parent = nullptr);
    ~Dictation() override;

    [[nodiscard]] const SystemDictationPhase& systemPhase() const { return m_phase; }
    [[nodiscard]] const std::optional<QString>& landed() const { return m_landed; }
    [[nodiscard]] QString landedText() const { return m_landed.value_or(QString()); }
    [[nodiscard]] bool active() const { return m_phase.kind != SystemDictationPhase::Kind::idle; }
    // In-app dictation into the application's own fields: nothing assigns it.
    [[nodiscard]] const std::optional<QString>& target() const { return m_target; }
    [[nodiscard]] QString targetText() const { return m_target.value_or(QString()); }

    void startSystem();
    // True when there is nothing to report afterwards.
    QCoro::Task<bool> stopSystem();
    void cancelSystem();
    Q_INVOKABLE void clearLanded() { setLanded(std::nullopt); }

    // For tests of the counter's wrap.
    void setNextSystemGeneration(quint64 value) { m_nextGeneration = value; }

signals:
    void systemPhaseChanged();
    void landedChanged();
    void targetChanged();

private:
    struct Operation {
        async::Event done;
        std::stop_source stop;
    };
    using Session = whisper::DictationSessionID;

    void setPhase(SystemDictationPhase phase);
    void setLanded(std::optional<QString> landed);
    [[nodiscard]] bool isPhase(SystemDictationPhase::Kind kind, Session session) const {
        return m_phase == SystemDictationPhase{kind, session};
    }
    void beginCancellation(Session session);
    QCoro::Task<> startStep(std::shared_ptr<Operation> op, Session session, double started);
    QCoro::Task<> finishStep(std::shared_ptr<Operation> op, Session session);
    QCoro::Task<> cancelStep(std::shared_ptr<Operation> op, Session session, std::shared_ptr<Operation> parked);
    std::shared_ptr<Operation> launch(std::function<QCoro::Task<>(std::shared_ptr<Operation>)> step);

    SystemDictationClient m_system;
    SystemDictationOutputClient m_output;
    SystemDictationPresentationClient m_presentation;
    Uptime m_uptime;
    std::optional<QString> m_target;
    SystemDictationPhase m_phase;
    std::optional<QString> m_landed;
    std::shared_ptr<Operation> m_operation;
    std::map<quint64, std::shared_ptr<Operation>> m_retiring;
    quint64 m_nextGeneration = 0;
};

} // namespace sorvel::proto
