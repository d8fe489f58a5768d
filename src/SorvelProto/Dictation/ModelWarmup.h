#pragma once

#include "SorvelProto/Dictation/ParakeetState.h"
#include "SorvelProto/Notices/Notice.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeState.h"
#include "SorvelStorage/Clock.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace sorvel::proto {

// One model's preparation as the status card shows it.
struct ModelPreparationPresentation {
    QString title;
    std::optional<QString> detail;
    QString explanation;
    std::optional<double> progress;
    bool busy = false;
    bool ready = false;
    bool canRetry = false;

    static ModelPreparationPresentation meeting(const BatchTranscriptionRuntimeState& state, bool cold,
                                                const std::optional<QString>& preparationText);
    // None when the dictation model needs no row.
    static std::optional<ModelPreparationPresentation> dictation(const ParakeetState::Phase& phase);
    // At most 1, negative as 0; none for an absent or non-finite value.
    static std::optional<double> clamped(std::optional<double> progress);
    // "<1%" above 0 and below 0.01, else the whole percent.
    static QString percentText(double progress);

    [[nodiscard]] QVariantMap toVariant() const;

    friend bool operator==(const ModelPreparationPresentation&, const ModelPreparationPresentation&) = default;
};

// The launch-time warm-up of the meeting and dictation models, with its notices, and the status
// card's retry. Main thread.
class ModelWarmup : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    // The status card's two rows, as maps of the presentation's fields; dictation is null when
    // it has no row.
    Q_PROPERTY(QVariantMap meeting READ meetingRow NOTIFY rowsChanged)
    Q_PROPERTY(QVariant dictation READ dictationRow NOTIFY rowsChanged)

public:
    // What the warm-up reads and starts; the shared objects unless a test gives its own.
    struct Parts {
        std::function<BatchTranscriptionRuntimeState()> meetingState;
        std::function<bool()> meetingCold;
        std::function<std::optional<QString>()> meetingText;
        std::function<void()> startMeeting;
        std::function<ParakeetState::Phase()> dictationPhase;
        std::function<void()> prepareDictation;
        std::function<void(NoticeKind, const QString&, const QString&)> post;
        Clock clock = Clock::continuous();
    };

    static ModelWarmup& shared();
    static ModelWarmup* create(QQmlEngine*, QJSEngine*);
    explicit ModelWarmup(Parts parts, QObject* parent = nullptr);

    [[nodiscard]] bool started() const { return m_started; }
    void begin();
    Q_INVOKABLE void retry();

    [[nodiscard]] QVariantMap meetingRow() const;
    [[nodiscard]] QVariant dictationRow() const;
    // For the parts' owners to say that what the rows show has changed.
    void refreshRows() { emit rowsChanged(); }
    // The meeting model or the dictation model is being downloaded.
    [[nodiscard]] bool downloading() const;

signals:
    void startedChanged();
    void rowsChanged();

private:
    [[nodiscard]] bool bothReady() const;
    void postDownloadNotice();
    QCoro::Task<> pollForDownload();
    QCoro::Task<> watchReadiness();

    Parts m_parts;
    bool m_started = false;
    bool m_toldReady = false;
    bool m_told = false;
};

} // namespace sorvel::proto
