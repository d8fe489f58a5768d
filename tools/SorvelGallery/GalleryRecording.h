#pragma once

#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"

#include <QTemporaryDir>
#include <memory>

// The recording page's world: a recording store over the application's real recorder (sessions
// in a folder of its own), with the speech model reported ready and no server, so the widget can
// start, pause and stop a real recording; a stopped run ends at the draft step. The record mode's
// picker lists the sound server's real clients.
class GalleryRecording {
public:
    GalleryRecording();
    ~GalleryRecording();

    [[nodiscard]] sorvel::meetings::MeetingRecordingStoreObject* store() const { return m_object.get(); }

private:
    QTemporaryDir m_sessions;
    std::unique_ptr<sorvel::meetings::MeetingRecordingStore> m_store;
    std::unique_ptr<sorvel::meetings::MeetingRecordingStoreObject> m_object;
};
