#include "VoiceModelStatus.h"

#include <cmath>

namespace sorvel::proto {

VoiceModelStatus::VoiceModelStatus(Voiceprints& voices, QObject* parent)
    : QObject(parent),
      m_voices(voices) {
    connect(&voices, &Voiceprints::modelChanged, this, &VoiceModelStatus::changed);
}

VoiceModelStatus& VoiceModelStatus::shared() {
    static VoiceModelStatus* instance = new VoiceModelStatus(Voiceprints::shared());
    return *instance;
}

QString VoiceModelStatus::quietLine(const Voiceprints::ModelPhase& phase) {
    using Kind = Voiceprints::ModelPhase::Kind;
    switch (phase.kind) {
    case Kind::downloading:
        if (!phase.fraction) return QStringLiteral("Загружаю модель голосов…");
        return QStringLiteral("Загружаю модель голосов · %1%").arg(qint64(std::round(*phase.fraction * 100)));
    case Kind::loading:
        return QStringLiteral("Готовлю модель голосов…");
    default:
        return {};
    }
}

QString VoiceModelStatus::failureLine() const {
    if (!failed()) return {};
    return QStringLiteral("Узнавание голосов не работает. ") + m_voices.model().text;
}

} // namespace sorvel::proto
