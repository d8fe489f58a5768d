/*
 * Keeps a widget presentation in step with the recording store and turns presses into store
 * actions. A change in a watched field or a new moment leads to rebuild, which narrows the state
 * through widgetState, makes the presentation anew and emits one signal for all properties.
 * Presses go the other way, from the current presentation's action through perform to the store.
 */
#include "MeetingRecordingStoreObject.h"

namespace sorvel::meetings {

using RecordingState = MeetingRecordingFeature::State;

MeetingRecordingStoreObject::MeetingRecordingStoreObject(MeetingRecordingStore* store, QObject* parent)
    : StoreAdaptor(store, parent),
      m_store(store) {
    // This list and the copies in widgetState must name the same fields. One copied there but not
    // watched here would leave the widget out of date until something else caused a rebuild.
    const int fields[] = {store::fieldIndex(&RecordingState::status),
                          store::fieldIndex(&RecordingState::activeRecording),
                          store::fieldIndex(&RecordingState::stoppedRecording),
                          store::fieldIndex(&RecordingState::draftResponse),
                          store::fieldIndex(&RecordingState::importResponse),
                          store::fieldIndex(&RecordingState::transcript),
                          store::fieldIndex(&RecordingState::error),
                          store::fieldIndex(&RecordingState::failedStep),
                          store::fieldIndex(&RecordingState::runtimeReadiness),
                          store::fieldIndex(&RecordingState::isPreparingRuntime),
                          store::fieldIndex(&RecordingState::isRetryingTranscription),
                          store::fieldIndex(&RecordingState::sourceQuotaGate),
                          store::fieldIndex(&RecordingState::sourceQuotaNoticeMessage)};
    for (int field : fields) notifyOn(field, [this] { rebuild(); });
    // Makes the first presentation, as the notifications above cover only later changes.
    rebuild();
}

RecordingState MeetingRecordingStoreObject::widgetState(const RecordingState& state) {
    // Starts from a fresh state, so a presentation that begins to read a field not copied here
    // sees its initial value, never the store's.
    RecordingState copy;
    copy.status = state.status;
    copy.activeRecording = state.activeRecording;
    copy.stoppedRecording = state.stoppedRecording;
    copy.draftResponse = state.draftResponse;
    copy.importResponse = state.importResponse;
    copy.transcript = state.transcript;
    copy.error = state.error;
    copy.failedStep = state.failedStep;
    copy.runtimeReadiness = state.runtimeReadiness;
    copy.isPreparingRuntime = state.isPreparingRuntime;
    copy.isRetryingTranscription = state.isRetryingTranscription;
    copy.sourceQuotaGate = state.sourceQuotaGate;
    copy.sourceQuotaNoticeMessage = state.sourceQuotaNoticeMessage;
    return copy;
}

void MeetingRecordingStoreObject::setNow(const QDateTime& now) {
    m_now = now;
    // There is no comparison with the previous moment: setting the same one again still rebuilds
    // and emits.
    rebuild();
}

QString MeetingRecordingStoreObject::status() const {
    // Read from the store at the time of the call, not from the presentation, and empty once the
    // store is gone.
    return m_store ? MeetingRecordingStatuses::rawValue(m_store->state().status) : QString();
}

QVariant MeetingRecordingStoreObject::pauseButton() const {
    // Without a button this is an invalid QVariant, which QML sees as undefined.
    return m_presentation.pauseButton ? QVariant(m_presentation.pauseButton->toVariant()) : QVariant();
}

void MeetingRecordingStoreObject::rebuild() {
    // Once the store is destroyed the QPointer is null, and a rebuild draws the initial state.
    const RecordingState state = m_store ? widgetState(m_store->state()) : RecordingState{};
    m_presentation = MeetingRecordingWidgetPresentation::make(state, m_now);
    Q_EMIT presentationChanged();
}

void MeetingRecordingStoreObject::perform(const std::optional<MeetingRecordingWidgetPrimaryAction>& action) {
    if (!m_store || !action) return;
    // The action can refer into m_presentation, which a rebuild set off by send may replace. What
    // is sent is a local value, so don't read action after this call.
    if (auto sent = action->action()) m_store->send(*sent);
}

void MeetingRecordingStoreObject::pressMain() { perform(m_presentation.mainAction); }

// A presentation without a pause action makes this press do nothing.
void MeetingRecordingStoreObject::pressPause() { perform(m_presentation.pauseAction); }

} // namespace sorvel::meetings
