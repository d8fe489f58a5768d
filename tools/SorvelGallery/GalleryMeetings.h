#pragma once

#include "Platform/Dialogs/SaveDialogPresenter.h"
#include "ServerDoubles/HttpListener.h"
#include "ServerDoubles/MeetingsServerDouble.h"
#include "SorvelMeetings/Views/MeetingListStoreObject.h"

#include <memory>

// The meetings pages' world: sample meetings on the meetings double, served on a loopback port,
// and the list store with the application's own clients against it; its exports ask where to save
// through the desktop's save dialog over the gallery's window.
class GalleryMeetings {
public:
    GalleryMeetings();
    ~GalleryMeetings();

    // The window the save dialog opens over; until then an export is cancelled.
    void askWhereToSaveOver(QQmlEngine* engine, QWindow* window);

    [[nodiscard]] sorvel::meetings::MeetingListStoreObject* listStore() const { return m_object.get(); }
    // Brings the store to what the page shows: the list, a meeting's detail, its delete sheet, the
    // save dialog of a row's export.
    void prepare(const QString& page);

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> chooseDestination(QString name, std::stop_token stop) const;

    std::unique_ptr<sorvel::platform::SaveDialogPresenter> m_saveDialog;
    sorvel::doubles::MeetingsServerDouble m_meetings;
    std::unique_ptr<sorvel::doubles::HttpListener> m_listener;
    std::unique_ptr<sorvel::meetings::MeetingListStore> m_store;
    std::unique_ptr<sorvel::meetings::MeetingListStoreObject> m_object;
};
