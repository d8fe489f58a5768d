#include "Journal/Trace.h"
#include "VoiceModelMirror.h"
#include "Voiceprints.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sorvel::proto {

QCoro::Task<Voiceprints::Engine> Voiceprints::loadFromMirror(PhaseCallback phase) {
    const QString folder = VoiceModelMirror::installFolder();
    if (VoiceModelMirror::missingFile(folder)) {
        phase(ModelPhase::downloading(std::nullopt));
        Trace::write(Trace::Kind::action, QStringLiteral("голоса: качаю модель отпечатков с зеркала"));
        // Each fraction reaches the phase as a task of its own on the main thread, so some
        // arrive after the phase has moved on (the lifecycle drops those).
        auto forward = [phase](std::optional<double> fraction) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [phase, fraction] { phase(ModelPhase::downloading(fraction)); },
                Qt::QueuedConnection);
        };
        auto installing = VoiceModelMirror::install(
            folder, mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)), forward);
        co_await std::move(installing);
        Trace::write(Trace::Kind::action, QStringLiteral("голоса: модель отпечатков приехала с зеркала"));
    }
    phase(ModelPhase::loading());
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: поднимаю модель отпечатков"));
    try {
        auto loading = VoiceEmbedder::load(folder);
        co_return co_await std::move(loading);
    } catch (const ForeignError& refusal) {
        throw VoiceModelMirror::MirrorError::loadFailed(refusal.domain(), refusal.code());
    }
}

} // namespace sorvel::proto
