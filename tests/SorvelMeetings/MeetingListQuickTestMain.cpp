// The meetings list store's face under Qt Quick Test: a store over closure clients, given to the
// tests as "meetingList".
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelMeetings/MeetingListStoreObject.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// Runs QML tests against a meeting list store whose clients answer from memory. The closures make
// a feature, the feature goes into a store, and a QObject face wraps the store for QML. Qt Quick
// Test calls the setup object's slots in order: first the application, where fonts, store and face
// are made, then the QML engine, which gets the face as a context property.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)

namespace {

using namespace sorvel::meetings;

// The title is read as UTF-8 because it holds Cyrillic; Latin-1 would turn one such letter into
// two wrong characters.
MeetingListItem row(const char* id, const char* title, const char* status, const char* createdAt) {
    return MeetingListItem{MeetingID(QString::fromLatin1(id)), std::nullopt, QString::fromUtf8(title),
                           QString::fromLatin1(status), std::nullopt, QString::fromLatin1(createdAt)};
}

MeetingListFeature feature() {
    MeetingBackendClient backend;
    backend.listMeetings = []() -> QCoro::Task<MeetingListResponse> {
        // The rows come oldest first and one status has outer blanks and a capital, so sorting and
        // status clean-up show in the QML.
        co_return MeetingListResponse{{row("old", "Старая", "ready", "2026-03-01T09:00:00Z"),
                                       row("busy", "Идёт обработка", " Transcribing ", "2026-03-03T09:00:00Z"),
                                       row("new", "Новая", "needs_review", "2026-03-04T09:00:00Z")}};
    };
    backend.deleteMeeting = [](MeetingID) -> QCoro::Task<sorvel::api::EmptyResponse> { co_return sorvel::api::EmptyResponse{}; };
    return MeetingListFeature(backend, MeetingSyncClient::disabled(),
                              MeetingLocalRecordingFileClient([](QString) -> QCoro::Task<sorvel::recorder::RecordingFileDeleteResult> {
                                  co_return sorvel::recorder::RecordingFileDeleteResult::fileNotFound;
                              }),
                              MeetingVaultClient::disabled(), MeetingTextExportClient{},
                              sorvel::diagnostics::DiagnosticsClient::noop());
}

} // namespace

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_store = std::make_unique<sorvel::store::Store<MeetingListFeature>>(feature());
        m_face = std::make_unique<MeetingListStoreObject>(m_store.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("meetingList"), m_face.get());
    }

private:
    // Declared before the face, which is built from a raw pointer to it: members are destroyed in
    // reverse, so the face goes first.
    std::unique_ptr<sorvel::store::Store<MeetingListFeature>> m_store;
    std::unique_ptr<MeetingListStoreObject> m_face;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "MeetingListQuickTestMain.moc"
