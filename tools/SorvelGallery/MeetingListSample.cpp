/*
 * Builds a list store whose backend is a closure returning four fixed meetings, then pumps the
 * event loop for at most five rounds until the list has loaded.
 */
#include "MeetingListSample.h"

#include "SorvelMeetings/MeetingListStoreObject.h"

#include <QCoreApplication>

namespace {

using namespace sorvel::meetings;

// Titles are read as UTF-8 because they are Cyrillic; the other texts are plain ASCII.
MeetingListItem sample(const char* id, const char* title, const char* status, const char* createdAt) {
    return MeetingListItem{MeetingID(QString::fromLatin1(id)), std::nullopt, QString::fromUtf8(title),
                           QString::fromLatin1(status), std::nullopt, QString::fromLatin1(createdAt)};
}

// Keeps the store and its QML face in one QObject, so the parent's deletion frees both. The face
// points to the store and is declared after it, hence built later and destroyed earlier.
class Sample : public QObject {
public:
    explicit Sample(QObject* parent)
        : QObject(parent),
          store(feature()),
          face(&store, this) {}

    // Only listMeetings is filled in on the backend; sync and vault are disabled, and deleting a
    // recording reports fileNotFound.
    static MeetingListFeature feature() {
        MeetingBackendClient backend;
        backend.listMeetings = []() -> QCoro::Task<MeetingListResponse> {
            co_return MeetingListResponse{{sample("m1", "Планёрка отдела продаж", "ready", "2026-03-02T09:00:00Z"),
                                           sample("m2", "Созвон с клиентом о сроках", "transcribing", "2026-03-05T10:00:00Z"),
                                           sample("m3", "Разбор квартала", "needs_review", "2026-03-04T12:00:00Z"),
                                           sample("m4", "Интервью", "failed", "2026-03-01T08:30:00+03:00")}};
        };
        return MeetingListFeature(backend, MeetingSyncClient::disabled(),
                                  MeetingLocalRecordingFileClient([](QString) -> QCoro::Task<sorvel::recorder::RecordingFileDeleteResult> {
                                      co_return sorvel::recorder::RecordingFileDeleteResult::fileNotFound;
                                  }),
                                  MeetingVaultClient::disabled(), MeetingTextExportClient{},
                                  sorvel::diagnostics::DiagnosticsClient::noop());
    }

    sorvel::store::Store<MeetingListFeature> store;
    MeetingListStoreObject face;
};

} // namespace

// The result is a member of the Sample that parent owns, so callers must not delete it.
QObject* makeMeetingListSample(QObject* parent) {
    auto* sampleStore = new Sample(parent);
    sampleStore->face.viewAppeared();
    // The closures answer at once; their actions arrive through the event loop.
    for (int i = 0; i < 5 && !sampleStore->face.hasLoaded(); ++i) QCoreApplication::processEvents();
    return &sampleStore->face;
}
