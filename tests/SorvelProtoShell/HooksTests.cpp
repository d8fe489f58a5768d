// The hooks the application fills at start: after ProtoApp::fillHooks every member of every shared
// `*Hooks` struct is either filled or waits, on the list below, for the feature that will own it.
// A member nobody fills and nobody waits for is a control that does nothing; a member on the list
// that is filled means the list is out of date. The table of members is checked against the
// headers, so a new member cannot be left out of it.

#include "Account/AccountServices.h"
#include "Services/AgentLiveConsent.h"
#include "Captions/LiveCaptions.h"
#include "Detail/DetailHooks.h"
#include "Dictation/DictationHooks.h"
#include "Library/LibraryHooks.h"
#include "Notes/NotesHooks.h"
#include "People/PeopleHooks.h"
#include "Processing/ProcessingHooks.h"
#include "Recording/AddMaterial.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingHooks.h"
#include "Shell/ProtoApp.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "ShellFixture.h"
#include "Summary/SummaryHooks.h"
#include "Tasks/CalendarWriterHooks.h"
#include "Titles/AutoTitle.h"
#include "Updates/UpdateBusy.h"
#include "support/BuildTree.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// What waits, by "Struct.member", and for which feature.
const std::map<QString, QString> waiting{
};

// Empty on purpose: the caller's own default stands.
const std::map<QString, QString> emptyByDesign{
    {"RecordingHooks.startWorker", "the shared transcription runtime"},
};

struct Member {
    QString name;
    bool filled;
};

#define HOOK(Struct, member) Member{QStringLiteral(#Struct "." #member), bool(Struct::shared().member)}

// Read after fillHooks.
QList<Member> members() {
    return {
        HOOK(ProcessingHooks, speakerAutoPass), HOOK(ProcessingHooks, recordArchived),
        HOOK(ProcessingHooks, openItem), HOOK(ProcessingHooks, openNotes), HOOK(ProcessingHooks, peopleForSplitting),
        HOOK(DictationHooks, showPill), HOOK(DictationHooks, presentPermissions),
        HOOK(DictationHooks, locked),
        HOOK(RootStateHooks, openItem), HOOK(RootStateHooks, show), HOOK(RootStateHooks, route),
        HOOK(RootStateHooks, startingRecording), HOOK(RootStateHooks, stopRecording),
        HOOK(RootStateHooks, refreshAfterDemoSwitch),

        HOOK(SummaryHooks, absorbTasks), HOOK(SummaryHooks, summaryReady), HOOK(SummaryHooks, postNotice),
        HOOK(SummaryHooks, showNotice), HOOK(SummaryHooks, registerUndo), HOOK(SummaryHooks, correction),
        HOOK(SummaryHooks, tapSound), HOOK(SummaryHooks, playSound),

        HOOK(PeopleHooks, postGuest), HOOK(PeopleHooks, playBalink), HOOK(PeopleHooks, callLayout),
        HOOK(PeopleHooks, passports),

        HOOK(LibraryHooks, registerUndo), HOOK(LibraryHooks, showNotice), HOOK(LibraryHooks, postConflict),
        HOOK(LibraryHooks, learnVoicesFromNamed), HOOK(LibraryHooks, linesReplaced),
        HOOK(LibraryHooks, noteHandName), HOOK(LibraryHooks, setRecordNote), HOOK(LibraryHooks, tapSound),
        HOOK(LibraryHooks, attachMarks), HOOK(LibraryHooks, attachShots), HOOK(LibraryHooks, recordMarks),
        HOOK(LibraryHooks, recordShots),

        HOOK(ShellHooks, tapSound), HOOK(ShellHooks, playSound), HOOK(ShellHooks, openPlayback),
        HOOK(ShellHooks, playbackState), HOOK(ShellHooks, togglePlayback), HOOK(ShellHooks, seekPlayback),
        HOOK(ShellHooks, freshenCallSpeakers), HOOK(ShellHooks, openTaskCount), HOOK(ShellHooks, producedItem),
        HOOK(ShellHooks, recordNote), HOOK(ShellHooks, forgetRecordNote), HOOK(ShellHooks, setRecordNote),
        HOOK(ShellHooks, recordMarks), HOOK(ShellHooks, forgetRecordMarks), HOOK(ShellHooks, attachRecordMarks),
        HOOK(ShellHooks, recordMarkNotes), HOOK(ShellHooks, attachRecordMarkNotes),
        HOOK(ShellHooks, installDictationHotkey), HOOK(ShellHooks, installTextKeys),
        HOOK(ShellHooks, prepareLaunchSound), HOOK(ShellHooks, restoreTheme), HOOK(ShellHooks, enableSounds),
        HOOK(ShellHooks, beginModelWarmup), HOOK(ShellHooks, resumeInterruptedWork), HOOK(ShellHooks, startWatchedFolder),
        HOOK(ShellHooks, startLink),
        HOOK(ShellHooks, menuBarProbe), HOOK(ShellHooks, reportPreparationHistory),
        HOOK(ShellHooks, sweepModelServers), HOOK(ShellHooks, watchWidgetWindow), HOOK(ShellHooks, morningBrief),
        HOOK(ShellHooks, callAppInstalled), HOOK(ShellHooks, callWatchTick), HOOK(ShellHooks, callOffering),
        HOOK(ShellHooks, rehearseWidget), HOOK(ShellHooks, restoreWidget), HOOK(ShellHooks, beginUpdates), HOOK(ShellHooks, lookUpdateWindows),
        HOOK(ShellHooks, returnBorrowedDemo), HOOK(ShellHooks, lookUnfinishedSessions),

        HOOK(UpdateBusyHooks, inCall), HOOK(UpdateBusyHooks, modelsDownloading),

        HOOK(DetailHooks, retranscribe), HOOK(DetailHooks, readSummaryAloud), HOOK(DetailHooks, memoryHas),
        HOOK(DetailHooks, memoryToggle),

        HOOK(AccountHooks, journalConsentGiven), HOOK(AccountHooks, startJournalUpload), HOOK(AccountHooks, openProblemReport),
        HOOK(AccountHooks, forgetMemoryBank), HOOK(AccountHooks, forgetMemoryList),
        HOOK(AccountHooks, loadMemoryList), HOOK(AccountHooks, loadChats), HOOK(AccountHooks, forgetChats),
        HOOK(AccountHooks, forgetSummaries), HOOK(AccountHooks, forgetConnections), HOOK(AccountHooks, forgetAgent), HOOK(AccountHooks, checkAdmin),
        HOOK(AccountHooks, checkAdminAtLaunch), HOOK(AccountHooks, forgetAdmin),
        HOOK(AccountHooks, showNotice), HOOK(AccountHooks, tapSound), HOOK(AccountHooks, playSound),


        HOOK(CallWatchHooks, begin), HOOK(CallWatchHooks, end), HOOK(CallWatchHooks, keep),

        HOOK(ImportHooks, add), HOOK(ImportHooks, addLink), HOOK(ImportHooks, isVideoLink),
        HOOK(ImportHooks, savePasted), HOOK(ImportHooks, openPanel), HOOK(ImportHooks, openVideoPanel),
        HOOK(ImportHooks, chooseWatchedFolder), HOOK(ImportHooks, callAppInstalled),
        HOOK(ImportHooks, startCallRecording),

        HOOK(RecordingHooks, startProcessing), HOOK(RecordingHooks, expectProcessing),
        HOOK(RecordingHooks, processingSessionFolders),
        HOOK(RecordingHooks, keepAwakeHold), HOOK(RecordingHooks, keepAwakeRelease),
        HOOK(RecordingHooks, agentRecordingStarted), HOOK(RecordingHooks, agentRecordingStopped),
        HOOK(RecordingHooks, agentLiveSessionChanged), HOOK(RecordingHooks, liveConsentBegin),
        HOOK(RecordingHooks, liveConsentEnd), HOOK(RecordingHooks, noteMark), HOOK(RecordingHooks, audioProcessBusy),
        HOOK(RecordingHooks, widgetRecordStopped), HOOK(RecordingHooks, widgetStopHandedOver), HOOK(RecordingHooks, showWidget), HOOK(RecordingHooks, startWorker),
        HOOK(RecordingHooks, shoot), HOOK(RecordingHooks, startWidgetClock),

        HOOK(AgentHooks, liveSessionChanged), HOOK(AgentHooks, revokeLiveContextAccess),
        HOOK(AgentHooks, peekTitle), HOOK(AgentHooks, unread), HOOK(AgentHooks, markSeen),

        HOOK(CalendarWriterHooks, place), HOOK(CalendarWriterHooks, move), HOOK(CalendarWriterHooks, remove),

        HOOK(LiveCaptionsHooks, showNotice), HOOK(LiveCaptionsHooks, postReady), HOOK(LiveCaptionsHooks, openItem),
        HOOK(LiveCaptionsHooks, playSound),

        HOOK(AutoTitle::Hooks, showNotice), HOOK(AutoTitle::Hooks, playReady), HOOK(AutoTitle::Hooks, editedTurns),
        HOOK(AutoTitle::Hooks, renameNote),

        HOOK(NotesHooks, showNotice), HOOK(NotesHooks, memoryAvailable), HOOK(NotesHooks, registerUndo), HOOK(NotesHooks, tapSound),
        HOOK(NotesHooks, playSound),
    };
}

#undef HOOK

// Every function member of every struct named "…Hooks" that has a shared instance, as
// "Struct.member", read from the application's headers. A struct named plainly "Hooks" is named
// after its file ("AutoTitle::Hooks").
QStringList declaredMembers() {
    QStringList names;
    const QRegularExpression opening(QStringLiteral(R"(struct\s+(\w*Hooks)\s*\{)"));
    QDirIterator files(test::sourceDirectory() + QStringLiteral("/src/SorvelProto"), {QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QString text;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype comment = line.indexOf("//");
            text += QString::fromUtf8(comment < 0 ? line : line.left(comment)) + QLatin1Char('\n');
        }
        for (auto found = opening.globalMatch(text); found.hasNext();) {
            const auto match = found.next();
            qsizetype end = match.capturedEnd();
            for (int depth = 1; end < text.size() && depth > 0; ++end) {
                if (text[end] == QLatin1Char('{')) ++depth;
                if (text[end] == QLatin1Char('}')) --depth;
            }
            const QString body = text.mid(match.capturedEnd(), end - match.capturedEnd());
            QString name = match.captured(1);
            if (!body.contains(QStringLiteral("static ") + name + QStringLiteral("& shared()"))) continue;
            if (name == QLatin1String("Hooks")) name = QFileInfo(path).baseName() + QStringLiteral("::Hooks");
            for (qsizetype at = body.indexOf(QStringLiteral("std::function<")); at >= 0;
                 at = body.indexOf(QStringLiteral("std::function<"), at + 1)) {
                qsizetype i = at + QStringLiteral("std::function<").size();
                for (int depth = 1; i < body.size() && depth > 0; ++i) {
                    if (body[i] == QLatin1Char('<')) ++depth;
                    if (body[i] == QLatin1Char('>') && body[i - 1] != QLatin1Char('-')) --depth;
                }
                const auto member = QRegularExpression(QStringLiteral(R"(^\s*(\w+)\s*[;=])")).match(body.mid(i));
                if (member.hasMatch()) names.append(name + QLatin1Char('.') + member.captured(1));
            }
        }
    }
    names.sort();
    return names;
}

class HooksTest : public test::ShellTest {};

TEST_F(HooksTest, AfterTheStartEveryHookIsFilledOrWaitsForItsFeature) {
    ProtoApp::fillHooks();
    const QList<Member> table = members();

    QStringList known;
    for (const Member& member : table) known.append(member.name);
    known.sort();
    EXPECT_EQ(known, declaredMembers()) << "the table lists every member of the headers";

    QStringList silent;
    QStringList landed;
    for (const Member& member : table) {
        const bool waits = waiting.contains(member.name) || emptyByDesign.contains(member.name);
        if (!member.filled && !waits) silent.append(member.name);
        if (member.filled && waits) landed.append(member.name);
    }
    EXPECT_TRUE(silent.isEmpty()) << "empty, and waiting for nothing: " << silent.join(", ").toStdString();
    EXPECT_TRUE(landed.isEmpty()) << "filled now: take them off the waiting list: " << landed.join(", ").toStdString();
    for (const auto& [name, feature] : waiting)
        EXPECT_TRUE(known.contains(name)) << name.toStdString() << " waits but is no member";
}

} // namespace
