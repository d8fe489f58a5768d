#include "ShellFixture.h"

#include "../SorvelProto/FinalizingRecord.h"
#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProto/LaunchPassed.h"
#include "Journal/Trace.h"
#include "Library/LibraryHooks.h"
#include "Notices/NoticeCenter.h"
#include "RootState/RootStateWiring.h"
#include "Services/RecordingsFolder.h"
#include "Services/RootStateHooks.h"
#include "Services/TransientNotice.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QFile>

namespace sorvel::test {

using namespace proto;

ShellTest::ShellTest() {
    // The shared library outlives each test: it starts from this test's home.
    Library::shared().reopen();
    ShellHooks& hooks = ShellHooks::shared();
    hooks = {};
    // The shared notices outlive each test too; cleared before the sounds are heard.
    NoticeCenter::shared().clear();
    hooks.tapSound = [this](const QString& sound) { calls.append(QStringLiteral("tap:") + sound); };
    hooks.playSound = [this](const QString& sound) { calls.append(QStringLiteral("play:") + sound); };
    hooks.openPlayback = [this](const std::optional<PlaybackTarget>& target) {
        calls.append(target ? QStringLiteral("open:%1").arg(target->itemID) : QStringLiteral("open:none"));
    };
    LibraryHooks::shared() = {};
    LibraryHooks::shared().people = PeopleDirectory::inMemory();
    // Features reach the root state as the application lets them.
    RootStateWiring::install();
    // These worlds begin at what lies behind the launch.
    passLaunch();
}

ShellTest::~ShellTest() {
    ShellHooks::shared() = {};
    LibraryHooks::shared() = {};
    RootStateHooks::shared() = {};
    TransientNotice::setSink({});
}

int ShellTest::addRecordingAt(Library& library, const QString& title, const QString& audio,
                              const QString& identity) {
    QDir().mkpath(QFileInfo(audio).absolutePath());
    if (!QFileInfo::exists(audio)) {
        QFile file(audio);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really audio");
    }
    return finalizingRecord(library, identity, title, manual.now(), audio);
}

ShellTest::Recording ShellTest::addRecording(Library& library, const QString& title, const QString& session,
                                             const QString& line) {
    const QString folder = QDir(RecordingsFolder::path()).filePath(session);
    const QString audio = folder + QStringLiteral("/mixed-whisper.m4a");
    const int id = addRecordingAt(library, title, audio, session);
    const QUuid attempt = processingAttempt(library, id);
    sorvel::test::written(library.completeProcessing(
        id, attempt,
        {{freshID(), Voice::me(), Voice::me().name, std::nullopt, line, QStringLiteral("00:00")}}, {}));
    return {id, folder, audio};
}

QStringList ShellTest::takeSounds() {
    QStringList sounds;
    for (const QString& call : std::exchange(calls, {}))
        if (call.startsWith(QLatin1String("tap:")) || call.startsWith(QLatin1String("play:")))
            sounds.append(call);
    return sounds;
}

QStringList ShellTest::journal() {
    return withoutTimes(readLines(Trace::filePath()));
}

} // namespace sorvel::test
