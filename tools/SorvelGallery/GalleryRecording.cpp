/*
 * Wires a real SessionRecorder into the preview's recording feature, with sessions written below a
 * temporary folder that goes away with this object.
 */
#include "GalleryRecording.h"

#include "SorvelMeetings/Recording/MeetingRecordingPreview.h"
#include "SorvelRecorder/SessionRecorder.h"

namespace M = sorvel::meetings;

GalleryRecording::GalleryRecording() {
    auto recorder = std::make_shared<sorvel::recorder::SessionRecorder>(
        sorvel::recorder::RecordingFileRegistry(m_sessions.path()),
        sorvel::diagnostics::DiagnosticsClient::noop(), nullptr);
    // The readiness is set in the initial state, before the store exists, so the page opens with
    // it.
    M::MeetingRecordingFeature::State initial;
    initial.runtimeReadiness = M::MeetingRecordingPreview::readyRuntime();
    M::MeetingRecordingFeature feature = M::MeetingRecordingPreview::feature(M::MeetingNativeRecorderClient(recorder));
    // The record mode's picker lists what really plays on the sound server.
    feature.applications = sorvel::recorder::RecordableApplicationsClient::live();
    m_store = std::make_unique<M::MeetingRecordingStore>(std::move(feature), initial);
    // Borrows the store; being declared after it, the object is destroyed first.
    m_object = std::make_unique<M::MeetingRecordingStoreObject>(m_store.get());
}

GalleryRecording::~GalleryRecording() = default;
