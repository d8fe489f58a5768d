#pragma once

#include "ServerDoubles/HttpListener.h"
#include "ServerDoubles/MeetingsServerDouble.h"
#include "SorvelMeetings/Views/MeetingListStoreObject.h"

#include <memory>

// The meetings pages' world: sample meetings on the meetings double, served on a loopback port,
// and the list store with the application's own clients against it.
class GalleryMeetings {
public:
    GalleryMeetings();
    ~GalleryMeetings();

    [[nodiscard]] sorvel::meetings::MeetingListStoreObject* listStore() const { return m_object.get(); }
    // Brings the store to what the page shows: the list, a meeting's detail, its delete sheet.
    void prepare(const QString& page);

private:
    sorvel::doubles::MeetingsServerDouble m_meetings;
    std::unique_ptr<sorvel::doubles::HttpListener> m_listener;
    std::unique_ptr<sorvel::meetings::MeetingListStore> m_store;
    std::unique_ptr<sorvel::meetings::MeetingListStoreObject> m_object;
};
