// Each save of more than one step, killed with SIGKILL (as a crash) round after round: a fresh
// child does the save once, as the application does it (StepWriterChild.cpp), and is killed at a
// random instant of the work, or, every other round, stopped at one of the save's step points in
// turn (between two steps, or with an atomic write's temporary complete) and killed there. The
// store is then opened as the application opens it at start: nothing torn, nothing lost, no
// temporary left. SORVEL_KILL_SEED reruns the instants of a failed run.
#include "../SorvelProtoLibrary/MeetingsLibrary.h"
#include "Journal/Trace.h"
#include "JournalFiles.h"
#include "../SorvelRecorder/AudioFiles.h"
#include "Connections/ConnectionsFiles.h"
#include "Detail/RecordNotes.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "Settings/UnfinishedSessions.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "KilledFiles.h"
#include "TypedNote.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/KilledWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <unistd.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the child said before it ended.
struct Said {
    bool begun = false;
    bool done = false;
    qint64 took = 0;
    // The step points it reached, in order.
    QStringList steps;
    // The journal writer: the last line it wrote.
    int lines = 0;
};

Said parse(const QByteArray& output) {
    Said said;
    for (const QByteArray& line : output.split('\n')) {
        if (line == "begun") said.begun = true;
        if (line.startsWith("done ")) {
            said.done = true;
            said.took = line.mid(5).toLongLong();
        }
        if (line.startsWith("line ")) said.lines = line.mid(5).toInt();
        if (line.startsWith("step "))
            said.steps.append(QString::fromUtf8(line.mid(line.indexOf(' ', 5) + 1)));
    }
    return said;
}

// What opening the store after a round found.
struct Found {
    int torn = 0;
    int lost = 0;
    int temporaries = 0;
    // Said when anything above is not zero.
    QString what;
};

QString dataFolder() {
    return storage::SorvelStorage::current().dataDirectory();
}

void emptyFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// --- the settings salvage ---------------------------------------------------------------------

QString suiteOf(int round) {
    return QStringLiteral("company.dumo.sorvel.kill-%1").arg(round);
}

// A settings file of many members, a stretch in its middle overwritten.
QByteArray damagedSettings() {
    QSettings::SettingsMap map;
    for (int n = 0; n < 500; ++n)
        map.insert(QStringLiteral("sorvel.proto.kill.value%1").arg(n, 5, 10, QLatin1Char('0')),
                   QStringLiteral("значение %1 настройки, которое должно пережить сбой").arg(n));
    map.insert(QStringLiteral("sorvel.proto.consent.journal"), true);
    QByteArray bytes = UserDefaults::encode(map);
    bytes.replace(bytes.size() / 2, 300, QByteArray(300, '#'));
    return bytes;
}

void prepareSettings(int round) {
    static const QByteArray damaged = damagedSettings();
    test::writeFile(UserDefaults::pathForSuite(suiteOf(round)), damaged);
}

Found openSettings(int round) {
    static const QByteArray damaged = damagedSettings();
    static const QSettings::SettingsMap expected = UserDefaults::salvage(damaged).values;
    const QString path = UserDefaults::pathForSuite(suiteOf(round));
    const QString folder = QFileInfo(path).absolutePath();
    Found found;
    QSettings::SettingsMap read;
    {
        const auto settings = UserDefaults::suite(suiteOf(round));
        for (const QString& key : settings->allKeys())
            read.insert(key, settings->value(key));
    }
    // The rounds share the folder: this round's temporaries only.
    const QString ownTemporary = QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".tmp-");
    for (const QString& name : test::temporariesIn(folder))
        if (name.startsWith(ownTemporary)) ++found.temporaries;
    QSettings::SettingsMap stored;
    if (!QFileInfo::exists(path)) {
        found.what += QStringLiteral(" no settings file;");
    } else if (!UserDefaults::decode(test::readFile(path), stored)) {
        ++found.torn;
        found.what += QStringLiteral(" the settings file is no whole file;");
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (read.value(it.key()) != it.value()) ++found.lost;
    if (found.lost > 0) found.what += QStringLiteral(" %1 values back to their defaults;").arg(found.lost);
    const QStringList copies =
        QDir(folder).entryList({suiteOf(round) + QStringLiteral(".broken-*.json")}, QDir::Files);
    const QString named = read.value(QLatin1String(UserDefaults::setAsideKey)).toString();
    if (copies.size() != 1 || test::readFile(named) != damaged) {
        ++found.lost;
        found.what += QStringLiteral(" copies of the damaged file: %1, the one named: «%2»;")
                          .arg(copies.join(QLatin1Char(' ')), named);
    }
    return found;
}

// --- the library's repair ---------------------------------------------------------------------

constexpr int libraryRecords = 400;

struct LibraryFiles {
    QByteArray previous;
    QByteArray cut;
};

// Four hundred meetings one save ago, and the list written after them (the first renamed) cut in
// the middle: about half of them read from it, the rest only the previous copy holds.
const LibraryFiles& libraryFiles() {
    static const LibraryFiles files = [] {
        const LibraryStore::Saved all =
            test::meetingsLibrary(libraryRecords, QStringLiteral("/nowhere/Recordings"));
        LibraryStore::Saved latest = all;
        latest.items[0].title = QStringLiteral("Встреча 1: итоги");
        const QByteArray whole = LibraryStore::encode(latest);
        return LibraryFiles{LibraryStore::encode(all), whole.left(whole.size() / 2)};
    }();
    return files;
}

void prepareLibrary(int) {
    emptyFolder(dataFolder());
    test::writeFile(LibraryStore::previousCopyPath(), libraryFiles().previous);
    QFile previous(LibraryStore::previousCopyPath());
    if (previous.open(QIODevice::ReadWrite))
        previous.setFileTime(QDateTime(QDate(2026, 3, 12), QTime(14, 5)), QFileDevice::FileModificationTime);
    test::writeFile(LibraryStore::fileURL(), libraryFiles().cut);
}

// The ids a library file holds in records that read; whether it is whole.
struct Held {
    QSet<int> ids;
    bool whole = false;
};

Held heldIn(const QString& path) {
    Held held;
    const LibraryStore::Decoded decoded = LibraryStore::decode(test::readFile(path));
    if (const auto* loaded = std::get_if<LibraryStore::Loaded>(&decoded.read)) {
        for (const LibraryStore::SavedItem& item : loaded->items)
            held.ids.insert(item.id);
        held.whole = !decoded.damaged;
    }
    return held;
}

// Neither file is torn: the list is whole or the damaged file as it was, the previous copy and
// the copies set aside from it are whole.
void judgeLibraryFiles(Found& found) {
    const QString folder = dataFolder();
    if (!heldIn(LibraryStore::fileURL()).whole &&
        test::readFile(LibraryStore::fileURL()) != libraryFiles().cut) {
        ++found.torn;
        found.what += QStringLiteral(" the list is torn;");
    }
    QStringList copies =
        QDir(folder).entryList({QStringLiteral("proto-library.previous-*.json")}, QDir::Files);
    copies.prepend(QFileInfo(LibraryStore::previousCopyPath()).fileName());
    for (const QString& copy : copies)
        if (!heldIn(folder + QLatin1Char('/') + copy).whole) {
            ++found.torn;
            found.what += QStringLiteral(" %1 is a damaged file;").arg(copy);
        }
}

// The start, and «Восстановить…» where the strip offers it: every record is in the list.
Found openRestoredLibrary(int) {
    Found found;
    Library library;
    found.temporaries = int(test::temporariesIn(dataFolder()).size());
    judgeLibraryFiles(found);
    if (library.repairOffered()) {
        library.restorePrevious();
        library.flush();
    }
    found.lost = libraryRecords - int(library.recordedCount());
    if (found.lost > 0)
        found.what += QStringLiteral(" %1 records neither listed nor offered back;").arg(found.lost);
    return found;
}

// The start: every record the previous copy held is in the list, the previous copy or a copy
// set aside from it.
Found openKeptLibrary(int) {
    Found found;
    Library library;
    found.temporaries = int(test::temporariesIn(dataFolder()).size());
    judgeLibraryFiles(found);
    QSet<int> held = heldIn(LibraryStore::fileURL()).ids + heldIn(LibraryStore::previousCopyPath()).ids;
    for (const QString& copy :
         QDir(dataFolder()).entryList({QStringLiteral("proto-library.previous-*.json")}, QDir::Files))
        held += heldIn(dataFolder() + QLatin1Char('/') + copy).ids;
    for (int id = 1000; id < 1000 + libraryRecords; ++id)
        if (!held.contains(id)) ++found.lost;
    if (found.lost > 0) found.what += QStringLiteral(" %1 records in no file;").arg(found.lost);
    return found;
}

// --- the journal's rotation -------------------------------------------------------------------

// A journal a little under its bound (most of it a hole, so a round writes little), ending in a
// whole line.
void prepareJournal(int) {
    emptyFolder(QFileInfo(Trace::filePath()).absolutePath());
    QFile journal(Trace::filePath());
    if (!journal.open(QIODevice::WriteOnly)) return;
    journal.resize(Trace::maximumBytes - 2000);
    journal.seek(journal.size());
    journal.write("\n");
}

// The start after the round: every line the child wrote is in the journal or the archive, in
// order and whole, and a run killed in its work is said to have ended abruptly.
Found openJournal(int, const Said& said) {
    Found found;
    const QStringList lines = test::readLines(Trace::archivePath()) + test::readLines(Trace::filePath());
    Trace::launched();
    // The start's own lines may have set the journal aside once more.
    const QStringList archive = test::readLines(Trace::archivePath());
    const QStringList after =
        archive.mid(std::max<qsizetype>(0, archive.size() - 100)) + test::readLines(Trace::filePath());
    static const QRegularExpression numbered(QStringLiteral(" · действие · строка ([0-9]+)$"));
    int expected = 1;
    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("строка"))) continue;
        const QRegularExpressionMatch match = numbered.match(line);
        if (!match.hasMatch()) {
            ++found.torn;
            found.what += QStringLiteral(" a torn line «%1»;").arg(line.right(60));
            continue;
        }
        const int n = match.captured(1).toInt();
        if (n != expected) {
            found.lost += std::abs(n - expected);
            found.what += QStringLiteral(" line %1 where %2 was due;").arg(n).arg(expected);
        }
        expected = n + 1;
    }
    if (expected - 1 < said.lines) {
        found.lost += said.lines - (expected - 1);
        found.what += QStringLiteral(" lines %1 to %2 are gone;").arg(expected).arg(said.lines);
    }
    const bool killedInside = said.begun && !said.done;
    qsizetype banner = after.size() - 1;
    while (banner >= 0 && !after[banner].contains(QStringLiteral("запуск приложения")))
        --banner;
    const bool toldAbrupt =
        banner >= 0 && banner + 1 < after.size() && after[banner + 1].contains(QStringLiteral("оборвался"));
    if (killedInside && !toldAbrupt) {
        ++found.lost;
        found.what += QStringLiteral(" the killed run is not said to have ended abruptly;");
    }
    found.temporaries = int(test::temporariesIn(QFileInfo(Trace::filePath()).absolutePath()).size());
    return found;
}

// --- a record's note typed ------------------------------------------------------------------

void prepareTyping(int) {
    emptyFolder(dataFolder());
    emptyFolder(vault::VaultLocationStore::live().rootURL());
}

// The start after the round: the note holds every word the child said it typed (and at most the
// one it was typing), its file in the notes folder follows, and no temporary is left.
Found openTyped(int, const Said& said) {
    Found found;
    QString note;
    {
        Library library;
        RecordNotes notes(library, {vault::VaultLocationStore::live(), {}, {}, {}});
        note = notes.note(typedItem);
        notes.flush();
    }
    const int words = note.isEmpty() ? 0 : int(note.split(QLatin1Char(' ')).size()) / 2;
    if (note != typedNote(words) || words < said.lines || words > said.lines + 1) {
        found.lost += std::max(1, said.lines - words);
        found.what += QStringLiteral(" the note «%1» after %2 words typed;").arg(note).arg(said.lines);
    }
    {
        Library library;
        RecordNotes again(library, {vault::VaultLocationStore::live(), {}, {}, {}});
        if (again.note(typedItem) != note) {
            ++found.lost;
            found.what += QStringLiteral(" the next start reads «%1»;").arg(again.note(typedItem));
        }
    }
    found.temporaries = int(test::temporariesIn(dataFolder()).size() +
                            test::temporariesIn(vault::VaultLocationStore::live().rootURL()).size());
    return found;
}

// --- a record's mix made again -------------------------------------------------------------

constexpr double mixSeconds = 20;

// The session folder with its two tracks and no mix; the microphone of `channels` channels.
void prepareTracks(int channels) {
    const QString folder = QFileInfo(killedMix()).absolutePath();
    const QString tracks = QDir::homePath() + QStringLiteral("/tracks-%1").arg(channels);
    if (!QFileInfo::exists(tracks)) {
        QDir().mkpath(tracks);
        test::writeConstantCaf(tracks + QLatin1Char('/') +
                                   recorder::standardFileName(recorder::RecordingTrackKind::microphone),
                               std::vector<float>(size_t(channels), 0.25f), int(mixSeconds * 48000));
        test::writeConstantCaf(tracks + QLatin1Char('/') +
                                   recorder::standardFileName(recorder::RecordingTrackKind::system),
                               {0.25f}, int(mixSeconds * 48000));
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto kind : {recorder::RecordingTrackKind::microphone, recorder::RecordingTrackKind::system})
        QFile::copy(tracks + QLatin1Char('/') + recorder::standardFileName(kind),
                    folder + QLatin1Char('/') + recorder::standardFileName(kind));
}

void prepareRemix(int) {
    prepareTracks(1);
}

void prepareMultichannelRemix(int) {
    prepareTracks(4);
}

// The start after the round: the recordings folder's look sweeps the session folder; the mix is
// missing (made at the next processing) or whole, never torn, and nothing is left beside it.
Found openRemix(int, const Said&) {
    Found found;
    const QString folder = QFileInfo(killedMix()).absolutePath();
    {
        Library library;
        UnfinishedSessions sessions(library, QFileInfo(folder).absolutePath(), {});
        sessions.look();
    }
    if (QFileInfo::exists(killedMix())) {
        const std::optional<double> seconds = recorder::AudioFileDuration::seconds(killedMix());
        if (!seconds || std::abs(*seconds - mixSeconds) > 0.5) {
            ++found.torn;
            found.what += QStringLiteral(" the mix is %1 s;").arg(seconds.value_or(-1));
        }
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
    found.temporaries = int(left.size());
    if (!left.isEmpty()) found.what += QStringLiteral(" left: %1;").arg(left.join(QLatin1Char(' ')));
    return found;
}

// The start after the round, as above, and no mono copy of the microphone is left in the
// temporary folder (the test's own).
Found openMultichannelRemix(int round, const Said& said) {
    Found found = openRemix(round, said);
    const QStringList copies =
        QDir::temp().entryList({QStringLiteral("sorvel-mono-*")}, QDir::Files | QDir::Hidden);
    found.temporaries += int(copies.size());
    if (!copies.isEmpty())
        found.what += QStringLiteral(" in the temporary folder: %1;").arg(copies.join(QLatin1Char(' ')));
    // Each round counts its own.
    for (const QString& copy : copies)
        QFile::remove(QDir::temp().filePath(copy));
    return found;
}

// --- an assistant's file given its entry --------------------------------------------------

const QByteArray assistantBefore = R"({"projects": {"/home/a": {"history": ["раз", "два"]}}, "theme": "dark"})";

void prepareConnections(int) {
    QFile::remove(killedAssistantFile());
    for (const QString& name : test::temporariesIn(QDir::homePath())) QFile::remove(QDir::homePath() + QLatin1Char('/') + name);
    test::writeFile(killedAssistantFile(), assistantBefore);
}

// The page opened after the round: nothing of the edit is left beside the file (its temporary
// holds the key), and the file is the one before or the one with the entry, whole.
Found openConnections(int, const Said&) {
    Found found;
    ConnectionsFiles::sweep(killedAssistantFile());
    const QByteArray now = test::readFile(killedAssistantFile());
    const nlohmann::json parsed = nlohmann::json::parse(now.toStdString(), nullptr, false);
    const bool before = now == assistantBefore;
    const bool after = !parsed.is_discarded() && parsed.contains("mcpServers") && parsed["mcpServers"].contains("sorvel") &&
                       parsed["theme"] == "dark";
    if (!before && !after) {
        ++found.torn;
        found.what += QStringLiteral(" the assistant's file: «%1»;").arg(QString::fromUtf8(now.left(80)));
    }
    QStringList left;
    for (const QString& name : QDir(QDir::homePath()).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QStringLiteral(".claude.json.")) && !name.endsWith(QStringLiteral(".sorvel-backup"))) left.append(name);
    found.temporaries = int(left.size());
    if (!left.isEmpty()) found.what += QStringLiteral(" left: %1;").arg(left.join(QLatin1Char(' ')));
    return found;
}

// --- the rounds -------------------------------------------------------------------------------

struct KilledSave {
    const char* name;
    // What its losses are counted in.
    const char* unit;
    int rounds;
    std::function<void(int)> prepare;
    std::function<Found(int, const Said&)> open;
};

void PrintTo(const KilledSave& save, std::ostream* out) {
    *out << save.name;
}

const KilledSave saves[] = {
    {"settings", "values", 100, prepareSettings, [](int round, const Said&) { return openSettings(round); }},
    {"library restore", "records", 100, prepareLibrary,
     [](int round, const Said&) { return openRestoredLibrary(round); }},
    {"library keep", "records", 60, prepareLibrary,
     [](int round, const Said&) { return openKeptLibrary(round); }},
    {"journal", "lines or crash marks", 60, prepareJournal, openJournal},
    {"record note typing", "words", 60, prepareTyping, openTyped},
    {"remix", "mixes", 30, prepareRemix, openRemix},
    {"remix multichannel", "mixes", 40, prepareMultichannelRemix, openMultichannelRemix},
    {"rescue", "mixes", 40, prepareRemix, openRemix},
    {"connections", "files", 40, prepareConnections, openConnections},
};

quint64 seedOfTheRun() {
    const QByteArray given = qgetenv("SORVEL_KILL_SEED");
    return given.isEmpty() ? std::random_device{}() : given.toULongLong();
}

class KilledSaveTest : public test::HomeTest, public ::testing::WithParamInterface<KilledSave> {
protected:
    struct Run {
        Said said;
        bool killed = false;
    };

    // One child doing the save: killed at its stopAt-th step point, after `delay` from its start
    // of the work, or not at all.
    static Run runOnce(const KilledSave& save, int round, int stopAt,
                       std::optional<std::chrono::microseconds> delay) {
        test::ChildProcess child(test::buildDirectory() + QStringLiteral("/tests/SorvelStepWriterChild"),
                                 {QString::fromLatin1(save.name), QString::number(stopAt), suiteOf(round)});
        child.start();
        QByteArray output;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(120);
        const auto readSome = [&](int ms) {
            child.process().waitForReadyRead(ms);
            output += child.process().readAllStandardOutput();
        };
        while (!output.contains("begun\n") && child.process().state() != QProcess::NotRunning &&
               SteadyClock::now() < deadline)
            readSome(20);
        Run run;
        if (stopAt > 0) {
            while (test::stateOf(child.pid()) != 'T' && child.process().state() != QProcess::NotRunning &&
                   SteadyClock::now() < deadline)
                readSome(1);
        } else if (delay) {
            const auto until = SteadyClock::now() + *delay;
            while (SteadyClock::now() < until)
                QThread::usleep(50);
        }
        if ((stopAt > 0 || delay) && child.process().state() != QProcess::NotRunning) {
            ::kill(pid_t(child.pid()), SIGKILL);
            run.killed = true;
        }
        child.process().waitForFinished(120000);
        output += child.process().readAllStandardOutput();
        if (!run.killed && child.process().exitCode() != 0)
            ADD_FAILURE() << save.name
                          << ": the child failed: " << child.process().readAllStandardError().toStdString();
        run.said = parse(output);
        return run;
    }
};

TEST_P(KilledSaveTest, NothingIsTornLostOrLeftBehind) {
    const KilledSave& save = GetParam();
    const quint64 seed = seedOfTheRun();
    std::cout << save.name << ": seed " << seed << " (rerun with SORVEL_KILL_SEED=" << seed << ")"
              << std::endl;
    std::mt19937_64 random(seed);
    // The children's temporary folder is this test's, so what is left in it is theirs.
    test::ScopedEnvironment environment;
    const QString temporary = home.path() + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    environment.set("TMPDIR", temporary.toStdString());

    // A first round unkilled: the save's step points and how long its work takes.
    save.prepare(0);
    const Run whole = runOnce(save, 0, 0, std::nullopt);
    ASSERT_TRUE(whole.said.done);
    const QStringList steps = whole.said.steps;
    ASSERT_GE(steps.size(), 1) << "a save of more than one step";
    std::cout << save.name << ": the work takes " << whole.said.took << " µs unkilled, over " << steps.size()
              << " step points" << std::endl;
    struct {
        int tornRounds = 0;
        int lostRounds = 0;
        int lost = 0;
        int temporaries = 0;
    } total;
    const auto count = [&](const Found& found) {
        total.tornRounds += found.torn > 0;
        total.lostRounds += found.lost > 0;
        total.lost += found.lost;
        total.temporaries += found.temporaries;
    };
    QStringList faults;
    if (const Found found = save.open(0, whole.said); found.torn || found.lost || found.temporaries) {
        count(found);
        faults.append(
            QStringLiteral("the round unkilled:%1 temporaries %2").arg(found.what).arg(found.temporaries));
    }
    std::uniform_int_distribution<qint64> instant(0, std::max<qint64>(whole.said.took * 5 / 4, 1000));

    int inside = 0;
    std::map<int, int> placed;
    for (int round = 1; round <= save.rounds; ++round) {
        save.prepare(round);
        const int stopAt = round % 2 ? int((round / 2) % steps.size()) + 1 : 0;
        const Run run = stopAt > 0 ? runOnce(save, round, stopAt, std::nullopt)
                                   : runOnce(save, round, 0, std::chrono::microseconds(instant(random)));
        const bool landedInside = run.killed && run.said.begun && !run.said.done;
        if (landedInside) ++inside;
        if (stopAt > 0 && landedInside && run.said.steps.size() == stopAt) ++placed[stopAt];
        const Found found = save.open(round, run.said);
        count(found);
        if (found.torn || found.lost || found.temporaries)
            faults.append(QStringLiteral("round %1 (killed %2):%3 temporaries %4")
                              .arg(round)
                              .arg(stopAt > 0     ? QStringLiteral("at «%1»").arg(steps.value(stopAt - 1))
                                   : landedInside ? QStringLiteral("at random inside the work")
                                                  : QStringLiteral("outside the work"))
                              .arg(found.what)
                              .arg(found.temporaries));
    }
    std::cout << save.name << ": rounds " << save.rounds << ", kills inside the work " << inside
              << ", rounds with a torn file " << total.tornRounds << ", rounds that lost something "
              << total.lostRounds << " (" << total.lost << " " << save.unit
              << "), temporaries after the open " << total.temporaries << std::endl;
    for (int step = 1; step <= steps.size(); ++step)
        std::cout << "  placed at «" << steps[step - 1].toStdString() << "»: " << placed[step] << std::endl;
    EXPECT_EQ(total.tornRounds, 0) << faults.join('\n').toStdString();
    EXPECT_EQ(total.lostRounds, 0) << faults.join('\n').toStdString();
    EXPECT_EQ(total.temporaries, 0) << faults.join('\n').toStdString();
    for (int step = 1; step <= steps.size(); ++step)
        EXPECT_GE(placed[step], 1) << "no kill landed at «" << steps[step - 1].toStdString() << "»";
}

// A mix under way in another process (the other flavour, a second start) keeps its mono copy of
// the microphone through the look at start; once that process is killed, the next look takes it.
class LiveMixTest : public test::HomeTest {
protected:
    void SetUp() override {
        QDir().mkpath(temporary);
        environment.set("TMPDIR", temporary.toStdString());
    }
    static QStringList copies() {
        return QDir::temp().entryList({QStringLiteral("sorvel-mono-*")}, QDir::Files | QDir::Hidden);
    }
    static void look() {
        Library library;
        UnfinishedSessions sessions(library, killedRecordings(), {});
        sessions.look();
    }

    QString temporary = home.path() + QStringLiteral("/tmp");
    test::ScopedEnvironment environment;
};

TEST_F(LiveMixTest, AMixUnderWayKeepsItsMonoCopyAndAKilledOnesGoes) {
    prepareMultichannelRemix(0);
    test::ChildProcess child(test::buildDirectory() + QStringLiteral("/tests/SorvelStepWriterChild"),
                             {QStringLiteral("remix multichannel"), QStringLiteral("1"), suiteOf(0)});
    child.start();
    const auto deadline = SteadyClock::now() + std::chrono::seconds(120);
    QByteArray output;
    const auto readSome = [&] {
        child.process().waitForReadyRead(5);
        output += child.process().readAllStandardOutput();
    };
    while (test::stateOf(child.pid()) != 'T' && child.process().state() != QProcess::NotRunning &&
           SteadyClock::now() < deadline)
        readSome();
    // The child stops right after writing its step: the line may still be in the pipe.
    while (!output.contains("downmix: mono copy written\n") && child.process().state() != QProcess::NotRunning &&
           SteadyClock::now() < deadline)
        readSome();
    const Said said = parse(output);
    ASSERT_EQ(said.steps, QStringList{QStringLiteral("downmix: mono copy written")})
        << child.process().readAllStandardError().toStdString();
    ASSERT_EQ(copies().size(), 1);

    look();
    EXPECT_EQ(copies().size(), 1) << "the copy of a mix under way was taken";
    ::kill(pid_t(child.pid()), SIGKILL);
    child.process().waitForFinished(120000);
    look();
    EXPECT_EQ(copies(), QStringList()) << "the killed mix's copy is left";
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSaveTest, ::testing::ValuesIn(saves), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c)))
            name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

} // namespace
