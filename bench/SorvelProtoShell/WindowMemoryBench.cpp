// The window's memory through a working day's walk: the real executable, signed in, over a library
// of 160 records (transcripts of 1 to 240 lines; every fourth a call with a screenshot under each
// of its first four turns), visits 200 records as a person's routine does: «Записи», a record of
// the list, «Расшифровка», «Заметки», «Задачи», «Главная». Reports the application process's
// resident and anonymous memory (/proc/PID/smaps_rollup) after the start and after each hundred
// visits, in MiB, and the growth over the second hundred, which stays near zero when a visit keeps
// nothing. Each record has 20 s of sound of its own, which the player opens on a private sound
// server.
//
// MixedHour: the same walk at a person's pace, a page every 3 s (SORVEL_BENCH_PACE_MS), for an hour
// (SORVEL_BENCH_MINUTES to shorten it), with a short call recorded through the home page's «Записать
// созвон» every five minutes and two folders of 150 one-second recordings chosen whole in the open
// panel of «Импорт файлов», at the 12th minute and halfway through the rest, the visits going on
// while they are transcribed by the real worker. Samples the process's memory every minute and
// reports it at the start, after 10, 30 and 60 minutes, the growth in MiB an hour after the first
// 10 minutes (least squares over the samples), for each import its start, its peak and a
// minute after its end, the longest stall the window journalled over the run, and how much of
// the anonymous memory is the main thread's heap, and how many times the window renewed its
// renderer with the slowest frame that built a new one.
//
// MakeRunHour: that hour as a person meets it in a window `make run` started: scripts/run-dev over
// the tree `make run` builds (build/app, or SORVEL_BENCH_RUN_TREE) at the port its Info.json names,
// with the development server and the models it serves by default, its state in the bench's home,
// and a new address signed up with the code the server prints. The same walk and counters, without
// calls, over the rows the list has (a fresh profile's introduction, then the imported records),
// and one import, a folder of 100 clips of 3 s of two voices talking, at the 5th minute
// (SORVEL_BENCH_FIRST_IMPORT).

#include "../SorvelProto/BenchTranscripts.h"
#include "SignedInWindow.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelProto/Recording/RecordShots.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelProtoDetail/DetailFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"
#include "support/Tone.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSet>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cmath>
#include <csignal>
#include <atomic>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

using namespace sorvel;
using namespace std::chrono_literals;

namespace {

constexpr int records = 160;
constexpr int visits = 200;

using bench::lineCount;
using bench::phrases;
using bench::sentence;

QString clock(int seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The library as records finished through processing leave it, written in this process before
// the application starts on the same home.
void writeLibrary(const QString& root, int count = records) {
    using namespace proto;
    QRandomGenerator random(20261228);
    LibraryHooks::shared().attachShots = [](const std::map<int, QString>& taken, int item) {
        RecordShots::shared().attachDurably(taken, item);
    };
    Library& library = Library::shared();
    library.hideIntroduction();
    const QList<Voice> colleagues{{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")},
                                  {101, QStringLiteral("Собеседник 2"), QColor("#E6EEF4")}};
    const QDateTime start = QDateTime::currentDateTime().addDays(-count / 4);
    // A large library's records sound for 2 s each, which keeps its folder near a gigabyte.
    const int sounding = count > records ? 2 : 20;
    for (int i = 0; i < count; ++i) {
        const QString session = QStringLiteral("S-%1").arg(i);
        const QString folder = root + QStringLiteral("/Recordings/") + session;
        QDir().mkpath(folder + QStringLiteral("/shots"));
        // Every fourth record is a call with a screenshot under each of its first four turns.
        const bool call = i % 4 == 0;
        const int count = call ? std::max(4, lineCount(random)) : lineCount(random);
        const int seconds = count * 7 + 3;
        test::Tone{440.0 + i % 400, double(sounding), 16000, 1, 0.2}.writeWav(folder + QStringLiteral("/mixed.wav"));
        QList<Turn> turns;
        for (int line = 0; line < count; ++line) {
            const Voice& voice = line % 2 == 0 ? Voice::me() : colleagues[line / 2 % 2];
            turns.append({freshID(), voice, voice.name, std::nullopt, sentence(random), clock(line * 7)});
        }
        std::map<int, QString> shots;
        if (call)
            for (const int second : {2, 9, 16, 23}) {
                QImage image(1280, 800, QImage::Format_RGB32);
                image.fill(QColor::fromHsv((i * 7 + second) % 360, 160, 210));
                shots[second] = folder + QStringLiteral("/shots/shot-%1.png").arg(second);
                image.save(shots[second]);
            }
        const int id = test::finishedRecording(library, session, phrases[i % phrases.size()].left(32),
                                               start.addSecs(qint64(i) * 9000), seconds,
                                               folder + QStringLiteral("/mixed.wav"), turns, {}, shots);
        if (!shots.empty()) library.commitPendingAttachmentsNow(id);
    }
    library.flush();
}

// One process's memory from /proc, in MiB.
struct Memory {
    double resident = 0;
    double anonymous = 0;
};

// From smaps_rollup, which counts the pages themselves: status's counters lag by what each thread
// has not yet added to them.
Memory memoryOf(qint64 pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    Memory memory;
    long value = 0;
    while (rollup >> key) {
        if (key == "Rss:" && rollup >> value) memory.resident = double(value) / 1024;
        if (key == "Anonymous:" && rollup >> value) memory.anonymous = double(value) / 1024;
    }
    return memory;
}

// Where the anonymous memory lies, in MiB: the main thread's heap, and the mappings without a
// file (the other threads' arenas, blocks mapped on their own, the engines' buffers).
struct Heaps {
    double main = 0;
    double mapped = 0;
};

Heaps heapsOf(qint64 pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    Heaps heaps;
    enum class Into { none, main, mapped } into = Into::none;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode >> path;
            into = path == "[heap]" ? Into::main : path.empty() ? Into::mapped : Into::none;
            continue;
        }
        if (into != Into::none && line.rfind("Rss:", 0) == 0) {
            const double mib = std::stod(line.substr(4)) / 1024;
            (into == Into::main ? heaps.main : heaps.mapped) += mib;
        }
    }
    return heaps;
}

// How the window's renderer renewals went (an application without them reports none): how many,
// and the slowest frame that built a new renderer, from its request to its swap, in ms.
void reportRenewals(benchmark::State& state, test::AppDriver& driver) {
    try {
        const QJsonValue renewals = driver.property(QStringLiteral("SceneRenewal"), QStringLiteral("renewals"));
        if (renewals.isUndefined() || renewals.isNull()) return;
        state.counters["renewals"] = renewals.toInt();
        state.counters["renewal_slowest_frame_ms"] =
            driver.property(QStringLiteral("SceneRenewal"), QStringLiteral("slowestFrameMs")).toInt();
    } catch (const std::runtime_error&) {
    }
}

// The stalls the window journalled in its home, each line once: the journal is read every minute,
// as it sets its older half aside while it grows.
class Stalls {
public:
    // One journalled stall: when it began (the line is written as it ends), and how long it held.
    struct Stall {
        QTime began;
        int ms = 0;
        QString line;
    };

    explicit Stalls(QString stateHome)
        : m_stateHome(std::move(stateHome)) {}

    void read() {
        static const QRegularExpression stall(
            QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d) .*интерфейс не отвечал (\\d+) мс"),
            QRegularExpression::UseUnicodePropertiesOption);
        QDirIterator files(m_stateHome, {QStringLiteral("actions*.log")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch match = stall.match(line);
                if (!match.hasMatch() || m_seen.contains(line)) continue;
                m_seen.insert(line);
                const int ms = match.captured(5).toInt();
                const QTime ended(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                                  match.captured(4).toInt() * 10);
                m_stalls.push_back({ended.addMSecs(-ms), ms, line});
                if (ms > m_longest) {
                    m_longest = ms;
                    m_longestLine = line;
                }
            }
        }
    }
    [[nodiscard]] int count() const { return int(m_seen.size()); }
    [[nodiscard]] int longest() const { return m_longest; }
    [[nodiscard]] const QString& longestLine() const { return m_longestLine; }
    [[nodiscard]] const std::vector<Stall>& all() const { return m_stalls; }

private:
    QString m_stateHome;
    QSet<QString> m_seen;
    std::vector<Stall> m_stalls;
    int m_longest = 0;
    QString m_longestLine;
};

// How long the window keeps a person waiting: a second connection to its test driver asks it
// something small every 20 ms from a thread of its own, and keeps when each answer came and how
// long it took. A press's slowest answer until the next press is how long that page held the
// window, its building at the press included.
class Responsiveness {
public:
    using Clock = std::chrono::steady_clock;

    explicit Responsiveness(QString socket)
        : m_thread([this, socket = std::move(socket)] { run(socket); }) {}
    ~Responsiveness() {
        m_stop = true;
        m_thread.join();
    }
    Responsiveness(const Responsiveness&) = delete;
    Responsiveness& operator=(const Responsiveness&) = delete;

    // The slowest answer asked for in [from, to), in ms.
    [[nodiscard]] int slowestBetween(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        std::chrono::milliseconds slowest{0};
        for (const auto& [asked, took] : m_answers)
            if (asked >= from && asked < to) slowest = std::max(slowest, took);
        return int(slowest.count());
    }

private:
    // Its own socket and the blocking calls: this thread runs no event loop.
    void run(const QString& path) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(10000)) {
            std::cerr << "the window's probe could not connect\n";
            return;
        }
        const QByteArray ask = R"({"command": "property", "objectName": "AppState", "name": "currentID"})" "\n";
        while (!m_stop) {
            const Clock::time_point asked = Clock::now();
            socket.write(ask);
            socket.waitForBytesWritten(30000);
            while (!socket.canReadLine())
                if (!socket.waitForReadyRead(30000)) return;
            socket.readLine();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            {
                std::lock_guard lock(m_mutex);
                m_answers.emplace_back(asked, took);
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, std::chrono::milliseconds>> m_answers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Window : public bench::SignedInWindow {
public:
    explicit Window(bool mixed = false, int count = records) {
        writeLibrary(m_home.path(), count);
        if (mixed) prepareMix();
        start(mixed);
    }
    // Started as `make run` starts it, over that tree: a fresh profile, whose library is only what
    // the walk imports.
    explicit Window(const QString& runTree) { startThroughRunDev(runTree); }
    // Quit while the sound server still answers: it goes before the window's own parts.
    ~Window() { quit(); }

    // A click on an item once it shows, as SignedInAppTest's press does; `pressing` runs just before
    // the click.
    bool press(const QString& name, const std::function<void()>& pressing = {}) {
        // A person's pace: a page at a time, then a look at it.
        if (m_pace.count() > 0) {
            if (m_lastPress.isValid() && m_lastPress.elapsed() < m_pace.count())
                test::spin(std::chrono::milliseconds(m_pace.count() - m_lastPress.elapsed()));
            m_lastPress.start();
            m_pressedAt = std::chrono::steady_clock::now();
            m_pressedTime = QTime::currentTime();
        }
        return test::waitUntil(
            [&] {
                try {
                    // A person presses once the page has arrived, not through one still sliding.
                    if (driver->sliding() || !driver->isShown(name)) return false;
                    if (pressing) pressing();
                    driver->click(name);
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            30s);
    }
    bool shows(const QString& name) {
        return test::waitUntil([&] { return driver->isShown(name); }, 30s);
    }

    // Whether the item's centre lies inside the other's rectangle, both as the driver finds them.
    static bool within(const QJsonObject& item, const QJsonObject& area) {
        const auto at = [](const QJsonObject& found, const char* key) { return found.value(QLatin1String(key)).toDouble(); };
        const double x = at(item, "x") + at(item, "width") / 2;
        const double y = at(item, "y") + at(item, "height") / 2;
        return x > at(area, "x") && x < at(area, "x") + at(area, "width") && y > at(area, "y") &&
               y < at(area, "y") + at(area, "height");
    }

    // The list's row at that place scrolled into sight, once the lane has slid in and laid itself
    // out, as a person scrolls until the row is there.
    bool inSight(int row) {
        const QString entry = QStringLiteral("lane.row.%1").arg(row);
        return test::waitUntil(
            [&] {
                if (driver->sliding()) return false;
                driver->invoke(QStringLiteral("lane.list"), QStringLiteral("positionViewAtIndex"), {row, 1});
                return driver->isShown(entry) && within(driver->find(entry), driver->find(QStringLiteral("lane.list")));
            },
            30s);
    }

    // One round of the routine on the list's row at that place.
    bool visit(int row) {
        const QString entry = QStringLiteral("lane.row.%1").arg(row);
        int item = 0;
        // Each step's name, said when it is the one that did not answer.
        const std::vector<std::pair<const char*, std::function<bool()>>> steps{
            {"«Записи»",
             [&] {
                 if (!press(QStringLiteral("nav.recordings")) || !shows(QStringLiteral("lane.list"))) return false;
                 m_listRows = driver->property(QStringLiteral("lane.list"), QStringLiteral("count")).toInt();
                 return true;
             }},
            {"the row in sight", [&] { return inSight(row); }},
            {"the record",
             [&] {
                 // The row's record as it is pressed: an import files records above it meanwhile.
                 const auto read = [&] { item = driver->property(entry, QStringLiteral("itemID")).toInt(); };
                 return press(entry, read) && test::waitUntil([&] {
                            return driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt() ==
                                   item;
                        });
             }},
            {"«Расшифровка»",
             [&] { return press(QStringLiteral("detail.tab.transcript")) && shows(QStringLiteral("detail.turn.0")); }},
            {"«Заметки»", [&] { return press(QStringLiteral("nav.notes")); }},
            {"«Задачи»", [&] { return press(QStringLiteral("nav.tasks")); }},
            {"«Главная»", [&] { return press(QStringLiteral("nav.add")); }},
        };
        for (const auto& [name, step] : steps)
            if (!step()) {
                std::cerr << "visit of row " << row << ": " << name << " did not answer\n";
                return false;
            }
        return true;
    }
    // How many rows the list had at the latest visit.
    [[nodiscard]] int listRows() const { return m_listRows; }

    // A call of about that many seconds through «Записать созвон»: the microphone's tone and the
    // other side's sound from a player, then the stop and the processing to its end.
    bool call(int seconds) {
        if (!press(QStringLiteral("nav.add")) || !press(QStringLiteral("addScreen.action.1"))) return false;
        if (!driver->waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
            return false;
        const auto otherSide = m_pulse.play(m_callFile);
        if (!test::waitUntil(
                [&] {
                    return driver->property(QStringLiteral("RecordingState"), QStringLiteral("seconds"))
                               .toInt() >= seconds;
                },
                std::chrono::seconds(seconds + 30)))
            return false;
        if (!press(QStringLiteral("recordingScreen.stop"))) return false;
        if (!driver->waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false))
            return false;
        return test::waitUntil(
            [&] {
                return !driver->property(QStringLiteral("ProcessingState"), QStringLiteral("busy")).toBool();
            },
            300s);
    }
    // A folder of 150 one-second recordings of its own, imported whole.
    bool import(int number) {
        const QString folder = m_home.path() + QStringLiteral("/Звонки %1").arg(number);
        QDir().mkpath(folder);
        QStringList names;
        for (int i = 0; i < 150; ++i) {
            names.append(QStringLiteral("Звонок %1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
            test::Tone{300.0 + i * 3 + number, 1, 16000, 1, 0.3}.writeWav(folder + QLatin1Char('/') + names.last());
        }
        return importFolder(folder, names);
    }
    // A folder of that many 3 s clips of two voices talking, each from another place of their
    // recording, imported whole: the real model finds words in each, as in a person's calls.
    bool importSpeech(int number, int count) {
        const QString folder = m_home.path() + QStringLiteral("/Созвоны %1").arg(number);
        QDir().mkpath(folder);
        const test::TwoVoiceRecording& talk = test::TwoVoiceRecording::get();
        const int turns = int(talk.turns.size());
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const auto& turn = talk.turns[size_t(i % turns)];
            const double from = turn.start + std::fmod(0.35 * (i / turns), std::max(0.1, turn.end - turn.start - 3));
            names.append(QStringLiteral("Созвон %1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
            QFile::copy(test::TwoVoiceRecording::converted(
                            QStringLiteral("clip-%1.wav").arg(i),
                            {QStringLiteral("-ss"), QString::number(from), QStringLiteral("-t"), QStringLiteral("3")}),
                        folder + QLatin1Char('/') + names.last());
        }
        return importFolder(folder, names);
    }
    // The folder's files chosen in the open panel of the home page's «Импорт файлов», as a person
    // selects every file of a folder there.
    bool importFolder(const QString& folder, const QStringList& names) {
        const auto panelIn = [&](const QString& directory, int rows) {
            return test::waitUntil(
                [&] {
                    const QJsonObject panel = driver->fileDialog();
                    return panel.value(QStringLiteral("found")).toBool() &&
                           panel.value(QStringLiteral("directory")).toString() == directory &&
                           panel.value(QStringLiteral("rows")).toArray().size() >= rows;
                },
                30s);
        };
        if (!press(QStringLiteral("nav.add")) || !press(QStringLiteral("addScreen.action.2"))) return false;
        if (!test::waitUntil([&] { return driver->fileDialog().value(QStringLiteral("found")).toBool(); }, 30s))
            return false;
        driver->chooseInFileDialog(folder);
        if (!panelIn(QDir(folder).absolutePath(), int(names.size()))) return false;
        driver->chooseInFileDialog(QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        return test::waitUntil([&] { return inWork() > 0; }, 60s);
    }
    [[nodiscard]] int inWork() {
        return driver->property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt();
    }

    // Each press at least this long after the one before (none: as fast as the window answers).
    void pace(std::chrono::milliseconds each) { m_pace = each; }
    // When the latest paced press began, before its click.
    [[nodiscard]] std::chrono::steady_clock::time_point pressedAt() const { return m_pressedAt; }
    // The same on the journal's clock.
    [[nodiscard]] QTime pressedTime() const { return m_pressedTime; }

private:
    int m_listRows = 0;
    std::chrono::milliseconds m_pace{0};
    QElapsedTimer m_lastPress;
    std::chrono::steady_clock::time_point m_pressedAt;
    QTime m_pressedTime;

    // The models the calls and imports are transcribed and separated with, from loopback mirrors.
    void prepareMix() {
        m_whisperMirror = std::make_unique<test::WhisperMirror>(test::whisperSteadyFixtureDirectory());
        m_speakerMirror = std::make_unique<test::SpeakerMirror>();
        m_speakerMirror->publish(test::diarizationModel,
                                 test::SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                               QStringLiteral("embedding.onnx")}));
        m_speakerMirror->publish(test::voiceModel,
                                 test::SpeakerMirror::archive({QStringLiteral("embedding.onnx")}));
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           m_whisperMirror->manifestURL().toString());
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           m_speakerMirror->manifestURL(test::diarizationModel).toString());
        defaults->setValue(QLatin1String(proto::VoiceModelMirror::manifestOverrideKey),
                           m_speakerMirror->manifestURL(test::voiceModel).toString());
        UserDefaults::sync(*defaults);
        m_pulse.feedTone(test::Tone{440, 1, 48000, 1, 0.3});
        test::Tone{660, 20, 48000, 2, 0.2}.writeWav(m_callFile);
    }

    // The player opens each record's sound on a sound server, as on a desktop.
    test::PulseAudioFixture m_pulse;
    std::unique_ptr<test::WhisperMirror> m_whisperMirror;
    std::unique_ptr<test::SpeakerMirror> m_speakerMirror;
    const QString m_callFile = m_home.path() + QStringLiteral("/other-side.wav");
};

// Signed in and settled after the start: the list shown once, the start-up passes done. False,
// with the bench skipped and why, when the window did not get there.
bool settled(benchmark::State& state, Window& window) {
    if (!window.signedIn) {
        state.SkipWithError("the application did not reach the working phase");
        return false;
    }
    if (!window.press(QStringLiteral("nav.recordings")) || !window.press(QStringLiteral("nav.add"))) {
        state.SkipWithError("the sidebar did not answer");
        return false;
    }
    test::spin(3s);
    return true;
}

void RecordVisits(benchmark::State& state) {
    Window window;
    if (!settled(state, window)) return;
    const Memory started = memoryOf(window.pid());
    std::map<int, Memory> after;
    int done = 0;
    for (auto _ : state) {
        if (!window.visit(done % records)) {
            state.SkipWithError(("visit " + std::to_string(done) + " did not reach its pages").c_str());
            break;
        }
        ++done;
        if (done % 100 == 0) {
            state.PauseTiming();
            test::spin(2s);
            after[done] = memoryOf(window.pid());
            std::cerr << "after " << done << " visits: " << after[done].resident << " MiB resident, "
                      << after[done].anonymous << " MiB anonymous\n";
            state.ResumeTiming();
        }
    }
    if (done < visits) return;
    state.counters["rss_start_MiB"] = started.resident;
    state.counters["anon_start_MiB"] = started.anonymous;
    for (const auto& [count, memory] : after) {
        state.counters["rss_" + std::to_string(count) + "_MiB"] = memory.resident;
        state.counters["anon_" + std::to_string(count) + "_MiB"] = memory.anonymous;
    }
    if (after.count(100) && after.count(200))
        state.counters["anon_growth_second_100_MiB"] = after[200].anonymous - after[100].anonymous;
}

// The window's memory a minute apart on the bench's own clock, from its start.
struct MemoryTimeline {
    explicit MemoryTimeline(qint64 pid)
        : pid(pid) {
        clock.start();
        samples.emplace_back(0, memoryOf(pid));
    }
    // Minutes since the start.
    [[nodiscard]] double now() const { return double(clock.elapsed()) / 60000.0; }
    // A sample once a minute has passed since the last; true when one was taken.
    bool sampleEachMinute() {
        if (now() - samples.back().first < 1) return false;
        sample();
        return true;
    }
    void sample() { samples.emplace_back(now(), memoryOf(pid)); }

    const qint64 pid;
    QElapsedTimer clock;
    std::vector<std::pair<double, Memory>> samples;
};

// MiB an hour by least squares over the samples from that minute on.
double slopeFrom(const std::vector<std::pair<double, Memory>>& samples, double fromMinute) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [minute, memory] : samples) {
        if (minute < fromMinute) continue;
        n += 1;
        sx += minute;
        sy += memory.anonymous;
        sxx += minute * minute;
        sxy += minute * memory.anonymous;
    }
    if (n < 2 || n * sxx - sx * sx <= 0) return 0;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60;
}

// A number from the environment, or the default.
double setting(const char* name, double fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).toDouble() : fallback;
}

// What an hour's walk holds besides its visits.
struct Walk {
    // When each import is due, in minutes; the walk starts one once nothing else is in work.
    std::vector<double> importsAt;
    // Starts the import of that number; false when its files did not become jobs.
    std::function<bool(int)> import;
    // A call every five minutes, the first a minute in.
    bool calls = false;
    // How many of the list's rows the visits go round.
    std::function<int()> rows;
};

// The walk at a person's pace, a page every 3 s (SORVEL_BENCH_PACE_MS), for SORVEL_BENCH_MINUTES
// (60 unless set), the window's memory sampled each minute and printed; reports the hour's counters.
void walkHour(benchmark::State& state, Window& window, const Walk& walk) {
    const double minutes = setting("SORVEL_BENCH_MINUTES", 60);
    window.pace(std::chrono::milliseconds(int(setting("SORVEL_BENCH_PACE_MS", 3000))));
    // Who holds the memory: heaptrack attached to the window from here on, into that file.
    std::unique_ptr<test::ChildProcess> heaptrack;
    if (qEnvironmentVariableIsSet("SORVEL_BENCH_HEAPTRACK")) {
        heaptrack = std::make_unique<test::ChildProcess>(
            QStringLiteral("heaptrack"),
            QStringList{QStringLiteral("-o"), qEnvironmentVariable("SORVEL_BENCH_HEAPTRACK"),
                        QStringLiteral("-p"), QString::number(window.pid())});
        heaptrack->start();
        test::spin(20s);
    }
    struct Import {
        double started = -1;
        double ended = -1;
        Memory atStart;
        double peak = 0;
        Memory afterEnd;
    };
    std::vector<Import> imports(walk.importsAt.size());
    MemoryTimeline timeline(window.pid());
    auto& samples = timeline.samples;
    const auto now = [&] { return timeline.now(); };
    Stalls stalls(window.stateHome());
    double lastCall = -4;
    int walked = 0;
    int done = 0;
    int missed = 0;
    int calls = 0;
    for (auto _ : state) {
        try {
            while (now() < minutes) {
                const double minute = now();
                const bool importing = window.inWork() > 0;
                for (size_t i = 0; i < imports.size(); ++i) {
                    Import& import = imports[i];
                    if (import.started < 0 && minute >= walk.importsAt[i] && !importing) {
                        import.atStart = memoryOf(window.pid());
                        if (!walk.import(int(i + 1))) {
                            state.SkipWithError("the folder did not become jobs");
                            return;
                        }
                        import.started = minute;
                        std::cerr << "import " << i + 1 << " started at " << minute << " min\n";
                    } else if (import.started >= 0 && import.ended < 0 && !importing &&
                               minute > import.started + 0.2) {
                        import.ended = minute;
                        std::cerr << "import " << i + 1 << " ended at " << minute << " min\n";
                    } else if (import.ended >= 0 && import.afterEnd.anonymous == 0 &&
                               minute >= import.ended + 1) {
                        import.afterEnd = memoryOf(window.pid());
                    }
                    if (import.started >= 0 && import.ended < 0)
                        import.peak = std::max(import.peak, memoryOf(window.pid()).anonymous);
                }
                if (walk.calls && !importing && minute - lastCall >= 5) {
                    if (!window.call(8)) {
                        state.SkipWithError(
                            ("call " + std::to_string(calls + 1) + " did not go through").c_str());
                        return;
                    }
                    ++calls;
                    lastCall = now();
                }
                // The list moves under a visit while an import files records at its top: a walk that
                // missed its row goes on to the next, and only a window that stops answering ends the run.
                if (!window.visit(walked++ % walk.rows())) {
                    std::cerr << "visit " << done << " did not reach its pages\n";
                    if (++missed > 20) {
                        state.SkipWithError(
                            ("visit " + std::to_string(done) + " did not reach its pages").c_str());
                        return;
                    }
                    continue;
                }
                ++done;
                if (timeline.sampleEachMinute()) {
                    stalls.read();
                    const Heaps heaps = heapsOf(window.pid());
                    std::cerr << "at " << samples.back().first << " min: " << samples.back().second.resident
                              << " MiB resident, " << samples.back().second.anonymous << " MiB anonymous ("
                              << heaps.main << " main heap, " << heaps.mapped << " unnamed mappings), "
                              << done << " visits, " << calls << " calls, " << window.listRows() << " rows"
                              << (window.inWork() > 0 ? ", importing" : "") << "\n";
                }
            }
        } catch (const std::runtime_error& error) {
            state.SkipWithError((std::string("the driver gave up: ") + error.what()).c_str());
            return;
        }
    }
    timeline.sample();
    stalls.read();
    if (stalls.count() > 0) std::cerr << "longest stall: " << stalls.longestLine().toStdString() << "\n";
    const auto at = [&](double minute) {
        const auto found =
            std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.first >= minute; });
        return found == samples.end() ? Memory{} : found->second;
    };
    state.counters["minutes"] = samples.back().first;
    state.counters["visits"] = done;
    state.counters["calls"] = calls;
    state.counters["missed_visits"] = missed;
    state.counters["anon_start_MiB"] = samples.front().second.anonymous;
    for (const double minute : {10.0, 30.0, 60.0})
        if (samples.back().first >= minute)
            state.counters["anon_" + std::to_string(int(minute)) + "min_MiB"] = at(minute).anonymous;
    state.counters["anon_end_MiB"] = samples.back().second.anonymous;
    state.counters["rss_end_MiB"] = samples.back().second.resident;
    state.counters["anon_MiB_per_hour_after_10min"] = slopeFrom(samples, 10);
    const Heaps heaps = heapsOf(window.pid());
    state.counters["main_heap_end_MiB"] = heaps.main;
    state.counters["unnamed_mappings_end_MiB"] = heaps.mapped;
    state.counters["stalls"] = stalls.count();
    state.counters["longest_stall_ms"] = stalls.longest();
    reportRenewals(state, *window.driver);
    for (size_t i = 0; i < imports.size(); ++i) {
        const std::string name = "import" + std::to_string(i + 1);
        state.counters[name + "_start_MiB"] = imports[i].atStart.anonymous;
        state.counters[name + "_peak_MiB"] = imports[i].peak;
        state.counters[name + "_after_MiB"] = imports[i].afterEnd.anonymous;
        state.counters[name + "_minutes"] = imports[i].ended - imports[i].started;
    }
}

void MixedHour(benchmark::State& state) {
    Window window(true);
    if (!settled(state, window)) return;
    const double minutes = setting("SORVEL_BENCH_MINUTES", 60);
    const double firstImport = setting("SORVEL_BENCH_FIRST_IMPORT", 12);
    walkHour(state, window,
             {{firstImport, firstImport + (minutes - firstImport) / 2},
              [&](int number) { return window.import(number); },
              true,
              [] { return records; }});
}

// A fresh profile's list holds the introduction, then what the import adds.
void MakeRunHour(benchmark::State& state) {
    const QString tree = qEnvironmentVariableIsSet("SORVEL_BENCH_RUN_TREE")
                             ? qEnvironmentVariable("SORVEL_BENCH_RUN_TREE")
                             : test::sourceDirectory() + QStringLiteral("/build/app");
    Window window(tree);
    if (!settled(state, window)) return;
    walkHour(state, window,
             {{setting("SORVEL_BENCH_FIRST_IMPORT", 5)},
              [&](int number) { return window.importSpeech(number, 100); },
              false,
              [&] { return std::max(1, window.listRows()); }});
}

// LargeLibraryVisits: a person's page visits, one every 3 s, over a library of 1,351 records
// (SORVEL_BENCH_RECORDS) for 11 minutes (SORVEL_BENCH_MINUTES): «Записи», a record of the list and
// its four tabs, «Заметки», «Задачи», «Избранное» (every tenth record a favourite), «Главная».
// Reports the stalls the window journalled (how many, the longest, their mean) and how many began
// after each page's press, and the anonymous memory at the start and the end and its growth an hour.
void LargeLibraryVisits(benchmark::State& state) {
    const int count = qEnvironmentVariableIsSet("SORVEL_BENCH_RECORDS")
                          ? qEnvironmentVariableIntValue("SORVEL_BENCH_RECORDS")
                          : 1351;
    const double minutes = setting("SORVEL_BENCH_MINUTES", 11);
    QSet<int> favourites;
    for (int id = 1; id <= count; id += 10) favourites.insert(id);
    proto::Preferences::setIntegerSet(QStringLiteral("sorvel.proto.favourites"), favourites);
    Window window(false, count);
    if (!settled(state, window)) return;
    window.pace(3s);
    std::vector<std::pair<QString, QString>> pages{
        {QStringLiteral("«Расшифровка»"), QStringLiteral("detail.tab.transcript")},
        {QStringLiteral("«Саммари»"), QStringLiteral("detail.tab.summary")},
        {QStringLiteral("«Заметка»"), QStringLiteral("detail.tab.note")},
        {QStringLiteral("«Спикеры»"), QStringLiteral("detail.tab.speakers")},
        {QStringLiteral("«Заметки»"), QStringLiteral("nav.notes")},
        {QStringLiteral("«Задачи»"), QStringLiteral("nav.tasks")},
        {QStringLiteral("«Избранное»"), QStringLiteral("nav.favourites")},
        {QStringLiteral("«Главная»"), QStringLiteral("nav.add")},
    };
    // SORVEL_BENCH_PAGES keeps only the pages it names (their objects' names, comma-separated), to
    // profile one of them.
    if (qEnvironmentVariableIsSet("SORVEL_BENCH_PAGES")) {
        const QStringList kept = qEnvironmentVariable("SORVEL_BENCH_PAGES").split(QLatin1Char(','));
        std::erase_if(pages, [&](const auto& page) { return !kept.contains(page.second); });
    }
    // Each press: when it began on both clocks (the journal's and the probe's), and its page.
    struct Press {
        QTime at;
        Responsiveness::Clock::time_point steady;
        QString page;
    };
    std::vector<Press> presses;
    Responsiveness probe(window.socketPath());
    const auto pressed = [&](const QString& page, const QString& name) {
        if (!window.press(name)) throw std::runtime_error(page.toStdString() + " did not answer");
        presses.push_back({window.pressedTime(), window.pressedAt(), page});
    };
    MemoryTimeline timeline(window.pid());
    auto& samples = timeline.samples;
    const auto now = [&] { return timeline.now(); };
    Stalls stalls(window.stateHome());
    int rounds = 0;
    for (auto _ : state) {
        try {
            while (now() < minutes) {
                pressed(QStringLiteral("«Записи»"), QStringLiteral("nav.recordings"));
                const int row = (rounds * 37) % count;
                const QString entry = QStringLiteral("lane.row.%1").arg(row);
                if (!window.inSight(row))
                    throw std::runtime_error("the list's row " + std::to_string(row) + " did not come in sight");
                pressed(QStringLiteral("запись"), entry);
                for (const auto& [page, name] : pages) pressed(page, name);
                ++rounds;
                timeline.sampleEachMinute();
            }
        } catch (const std::runtime_error& error) {
            state.SkipWithError((std::string("the walk stopped: ") + error.what()).c_str());
            return;
        }
    }
    test::spin(12s);
    stalls.read();
    timeline.sample();
    std::map<QString, int> after;
    double total = 0;
    for (const Stalls::Stall& stall : stalls.all()) {
        total += stall.ms;
        QString page = QStringLiteral("before the walk");
        for (const Press& press : presses)
            if (press.at.msecsTo(stall.began) >= -50) page = press.page;
        after[page] += 1;
    }
    for (const auto& [page, n] : after) std::cerr << "stalls after " << page.toStdString() << ": " << n << "\n";
    // The window's slowest answer after each kind of page, the worst and the median visit.
    std::map<QString, std::vector<int>> answers;
    for (size_t i = 0; i + 1 < presses.size(); ++i)
        answers[presses[i].page].push_back(probe.slowestBetween(presses[i].steady, presses[i + 1].steady));
    int worst = 0;
    for (auto& [page, times] : answers) {
        std::sort(times.begin(), times.end());
        worst = std::max(worst, times.back());
        std::cerr << "held after " << page.toStdString() << ": median " << times[times.size() / 2] << " ms, worst "
                  << times.back() << " ms over " << times.size() << " visits\n";
    }
    state.counters["worst_held_ms"] = worst;
    if (stalls.count() > 0) std::cerr << "longest stall: " << stalls.longestLine().toStdString() << "\n";
    state.counters["records"] = count;
    state.counters["rounds"] = rounds;
    state.counters["stalls"] = stalls.count();
    state.counters["longest_stall_ms"] = stalls.longest();
    state.counters["mean_stall_ms"] = stalls.count() > 0 ? total / stalls.count() : 0;
    state.counters["anon_start_MiB"] = samples.front().second.anonymous;
    state.counters["anon_end_MiB"] = samples.back().second.anonymous;
    state.counters["anon_MiB_per_hour_after_2min"] = slopeFrom(samples, 2);
    reportRenewals(state, *window.driver);
}

} // namespace

BENCHMARK(RecordVisits)->Unit(benchmark::kMillisecond)->Iterations(visits);
BENCHMARK(MixedHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MakeRunHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LargeLibraryVisits)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
