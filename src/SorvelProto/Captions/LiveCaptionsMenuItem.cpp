/*
 * Ties one menu entry to two other objects, the captions and the runtime that holds the meeting
 * model. Nothing is cached here: a change in either one just raises titleChanged, and the title is
 * then worked out again from their current state.
 */
#include "SorvelProto/Captions/LiveCaptionsMenuItem.h"

#include "SorvelProto/Captions/LiveCaptions.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"

#include <QQmlApplicationEngine>

namespace sorvel::proto {

LiveCaptionsMenuItem::LiveCaptionsMenuItem(LiveCaptions& captions, BatchTranscriptionRuntime& runtime,
                                           QObject* parent)
    : QObject(parent)
    , m_captions(&captions)
    , m_runtime(&runtime) {
    connect(&captions, &LiveCaptions::runningChanged, this, &LiveCaptionsMenuItem::titleChanged);
    connect(&runtime, &BatchTranscriptionRuntime::stateChanged, this, &LiveCaptionsMenuItem::titleChanged);
    connect(&runtime, &BatchTranscriptionRuntime::modelUseChanged, this, &LiveCaptionsMenuItem::titleChanged);
}

QString LiveCaptionsMenuItem::title(bool running, const BatchTranscriptionRuntimeState& meetingModel,
                                    bool keptForWork) {
    // Running captions come first, so the item offers to remove them even when the meeting model
    // would block a new start.
    if (running) return QStringLiteral("Убрать живые субтитры");
    if (LiveCaptions::meetingModelBlocks(meetingModel, keptForWork))
        return QStringLiteral("Живые субтитры (недоступны, пока загружена модель встреч)");
    return QStringLiteral("Живые субтитры");
}

QString LiveCaptionsMenuItem::title() const {
    // Guarded pointers turn null once their object is destroyed, which gives an empty title
    // instead of a dangling read.
    if (!m_captions || !m_runtime) return {};
    return title(m_captions->running(), m_runtime->state(), m_runtime->keepsModelForWork());
}

void LiveCaptionsMenuItem::offerTo(QQmlApplicationEngine& engine) {
    auto* item =
        new LiveCaptionsMenuItem(LiveCaptions::shared(), BatchTranscriptionRuntime::shared(), &engine);
    // Has to happen before the engine loads its root, because initial properties go to objects
    // created afterwards.
    engine.setInitialProperties({{QStringLiteral("captionsMenu"), QVariant::fromValue<QObject*>(item)}});
}

void LiveCaptionsMenuItem::toggle() {
    if (!m_captions) return;
    if (m_captions->running())
        m_captions->stop();
    else
        m_captions->start();
}

} // namespace sorvel::proto
