// Every store that saves through an atomic write, killed in the middle of a save by a child that
// writes it over and over (SIGKILL, as a crash): the store's own open sweeps what the kill left,
// so no temporary outlives the next start.
#include "Detail/RecordNotes.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "People/People.h"
#include "People/SpeakerFaces.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "Processing/ImportQueue.h"
#include "Processing/KeepAwake.h"
#include "Processing/RecordMarks.h"
#include "Processing/VideoLink.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultTreeBuilder.h"
#include "Summary/SummaryEdits.h"
#include "Tasks/CalendarStore.h"
#include "People/Voiceprints.h"
#include "support/BuildTree.h"
#include "support/KilledWriter.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QString dataFolder() {
    return storage::SorvelStorage::current().dataDirectory();
}

struct KilledStore {
    // The child's name for the store (StoreWriterChild.cpp).
    const char* name;
    // Where its temporaries lie.
    std::function<QString()> folder;
    // Opens the store as the application does at start, and closes it again.
    std::function<void()> open;
};

const KilledStore stores[] = {
    {"library", dataFolder, [] { (void)LibraryStore::load(); }},
    {"people", dataFolder, [] { People people; }},
    {"voice prints", dataFolder, [] { Voiceprints prints; }},
    {"pictures", [] { return dataFolder() + QStringLiteral("/Faces"); }, [] { SpeakerFaces faces; }},
    {"tasks", dataFolder, [] { CalendarStore store(std::nullopt); }},
    {"import queue", dataFolder,
     [] {
         Library library;
         KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
         VideoLink link({});
         ImportQueue::Dependencies parts;
         parts.library = &library;
         parts.keepAwake = &keeper;
         parts.videoLink = &link;
         parts.automaticallyRunRestoredJobs = false;
         ImportQueue queue(std::move(parts));
     }},
    {"summary edits", dataFolder,
     [] {
         Library library;
         SummaryEdits edits(library);
     }},
    {"notices", [] { return QFileInfo(NoticeFile::path()).absolutePath(); },
     [] { NoticeCenter center(NoticeFile::path()); }},
    {"record notes", dataFolder,
     [] {
         Library library;
         RecordNotes notes(library, {vault::VaultLocationStore::live(), {}, {}});
     }},
    {"marks", dataFolder,
     [] {
         RecordMarks marks(QDir(dataFolder()).filePath(QString::fromLatin1(RecordMarks::marksFileName)),
                           std::nullopt, [](int) { return QList<int>(); });
     }},
    {"notes folder", [] { return vault::VaultLocationStore::live().rootURL(); },
     [] { (void)vault::VaultTreeBuilder::load(vault::VaultLocationStore::live().rootURL()); }},
    {"calendar",
     [] { return platform::VdirCalendars::defaultRoot() + QLatin1Char('/') + platform::VdirCalendars::ownFolder; },
     [] { platform::SystemCalendars().refresh(); }},
};

void PrintTo(const KilledStore& store, std::ostream* out) {
    *out << store.name;
}

class KilledStoreTest : public test::HomeTest, public ::testing::WithParamInterface<KilledStore> {};

TEST_P(KilledStoreTest, ItsOpenSweepsWhatAKillInTheMiddleOfASaveLeft) {
    const KilledStore& store = GetParam();
    const QString folder = store.folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    test::ChildProcess writer(test::buildDirectory() + QStringLiteral("/tests/SorvelStoreWriterChild"),
                              {QString::fromLatin1(store.name)});
    const QStringList left = test::killMidWrite(writer, folder);
    ASSERT_FALSE(left.isEmpty());

    store.open();
    EXPECT_EQ(test::temporariesIn(folder), QStringList()) << "left by the kill: " << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledStoreTest, ::testing::ValuesIn(stores), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c))) name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

} // namespace
