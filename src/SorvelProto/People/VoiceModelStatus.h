#pragma once

#include "People/Voiceprints.h"

#include <QObject>
#include <QString>

namespace sorvel::proto {

// What the one-line status of the voice model shows, following the shared store's phase.
class VoiceModelStatus : public QObject {
    Q_OBJECT
    // The quiet line while downloading or loading; empty otherwise.
    Q_PROPERTY(QString quietLine READ quietLine NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // "Узнавание голосов не работает. " and the failure's text.
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)

public:
    explicit VoiceModelStatus(Voiceprints& voices, QObject* parent = nullptr);
    static VoiceModelStatus& shared();

    static QString quietLine(const Voiceprints::ModelPhase& phase);
    [[nodiscard]] QString quietLine() const { return quietLine(m_voices.model()); }
    [[nodiscard]] bool failed() const { return m_voices.model().kind == Voiceprints::ModelPhase::Kind::failed; }
    [[nodiscard]] QString failureLine() const;
    Q_INVOKABLE void retry() { m_voices.retryModel(); }

Q_SIGNALS:
    void changed();

private:
    Voiceprints& m_voices;
};

} // namespace sorvel::proto
