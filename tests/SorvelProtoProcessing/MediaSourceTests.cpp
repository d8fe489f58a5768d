// The media sources with the real programs: videos made by ffmpeg at test time, their sound
// taken in this process or by the ffmpeg program and checked with ffprobe; the downloader as a
// scripted stand-in that records its arguments and prints yt-dlp's lines, its install from a
// loopback server, and the real yt-dlp fetching a file a loopback server serves.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Processing/ToolProcess.h"
#include "SorvelProto/Processing/VideoAudio.h"
#include "SorvelProto/Processing/VideoLink.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/WhisperError.h"
#include "support/AnsweringServer.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

// Rethrowing is the way to the type behind the pointer, which must not be null. An error that
// carries no user text becomes "?", so a comparison with an expected text fails visibly.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        return e.userText();
    } catch (...) {
        return QStringLiteral("?");
    }
}

// Runs the task and turns its outcome into text: empty when it succeeded, the user's wording when
// it threw. The task's value is dropped, so this suits tests that care about the failure alone.
template <typename T>
QString failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit = 60s) {
    try {
        test::runTask(std::move(task), limit);
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

// ffprobe's view of a file's first audio stream: codec, channels, rate.
QString streamOf(const QString& file) {
    // The csv writer without its section prefix prints bare values, in ffprobe's own field order
    // and not the order asked for: "aac,44100,1" is codec, rate, channels.
    const QByteArray out = test::ChildProcess::run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,channels,sample_rate"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), file});
    return QString::fromUtf8(out).trimmed();
}

// The processes whose parent is this one and whose program has that name.
int childrenNamed(const QString& name) {
    int found = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // A process may end between the listing and this open; it is passed over.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // The line looks like "123 (name) S 45 ...". The name may itself hold spaces and brackets,
        // so it runs from the first opening bracket to the last closing one. Skipping ") " leaves
        // the state at rest[0] and the parent's id at rest[1].
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QString comm = line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        // The kernel keeps 15 characters of a program's name, so a longer name given here would
        // not match. A process that has ended but was not yet reaped still counts.
        if (comm == name && rest.size() > 1 && rest[1].toLongLong() == ::getpid()) ++found;
    }
    return found;
}

class VideoAudioTest : public test::HomeTest {
protected:
    // Builds a file in the test's home, outside the Imported directory, so imported() sees only
    // what the extraction itself wrote. The output path goes last, as ffmpeg takes the options
    // before it to describe that output.
    QString make(const QString& name, const QStringList& inputs) {
        const QString path = home.path() + QLatin1Char('/') + name;
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
        arguments << inputs << path;
        test::ChildProcess::run(QStringLiteral("ffmpeg"), arguments, 60s);
        return path;
    }
    // Two generated inputs, a three-second picture and a 440 Hz tone, need no media files beside
    // the tests.
    QString withSound(const QString& name) {
        return make(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=10:duration=3"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
                           QStringLiteral("-shortest")});
    }
    // A directory that does not exist yet lists as empty, so this also works before the first
    // extraction.
    [[nodiscard]] QStringList imported() const {
        return QDir(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported"))
            .entryList(QDir::Files);
    }
};

TEST_F(VideoAudioTest, AVideosSoundBecomesMonoAacAtFortyFourKilohertzByEitherEngine) {
    const QString video = withSound(QStringLiteral("Встреча 12.MP4"));
    // Both engines must meet the same expectations on the same source; the trace says which of
    // them failed.
    for (const VideoAudio::Engine engine : {VideoAudio::Engine::automatic, VideoAudio::Engine::program}) {
        SCOPED_TRACE(int(engine));
        QList<double> reports;
        const QString audio = test::runTask(
            VideoAudio::extract(video, [&](double p) { reports.append(p); }, {}, engine), 60s);
        // The source's stem is kept and its upper-case extension dropped; what follows the dash
        // keeps the names of repeated extractions apart.
        EXPECT_TRUE(QFileInfo(audio).fileName().startsWith(QStringLiteral("Встреча 12-")));
        EXPECT_TRUE(audio.endsWith(QStringLiteral(".m4a")));
        EXPECT_EQ(QFileInfo(audio).absolutePath(),
                  storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported"));
        EXPECT_EQ(streamOf(audio), QStringLiteral("aac,44100,1"));
        // Asserted, not merely expected, because last() on the next line needs a list that is not
        // empty.
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_DOUBLE_EQ(reports.last(), 1.0);
        for (const double p : reports)
            EXPECT_TRUE(p >= 0 && p <= 1) << p;
    }
    // Two extractions of one source give two files.
    EXPECT_EQ(imported().size(), 2);
}

TEST_F(VideoAudioTest, SilentDamagedAndUnreadableVideosFailWithTheirTexts) {
    // One input, picture only: the container is sound and opens, it just has no audio stream.
    const QString silent = make(QStringLiteral("silent.mkv"),
                                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=160x120:rate=10:duration=1")});
    EXPECT_EQ(failureOf(VideoAudio::extract(silent, {})), QStringLiteral("В файле нет звуковой дорожки - расшифровывать нечего"));

    // Cut before its index: the libraries do not open it, the program says why.
    const QString whole = withSound(QStringLiteral("whole.mp4"));
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString cut = home.path() + QStringLiteral("/cut.mp4");
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // ffmpeg writes the index last: the first half holds media data only.
    target.write(bytes.left(bytes.size() / 2));
    // Closing flushes what is still buffered; extract() opens the file by its path and must find
    // all of it.
    target.close();
    EXPECT_EQ(failureOf(VideoAudio::extract(cut, {})),
              QStringLiteral("Не вышло снять звуковую дорожку: файл повреждён или дописан не до конца"));
    // Neither failure may leave a half-written sound file behind.
    EXPECT_TRUE(imported().isEmpty()) << imported().join(' ').toStdString();

    // Without any ffmpeg a file the libraries cannot read has no engine.
    const QString garbage = home.path() + QStringLiteral("/clip.MKV");
    QFile junk(garbage);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A run of one repeated letter is no container format, so the extension is all that speaks for
    // a video.
    junk.write(QByteArray(4096, 'z'));
    junk.close();
    // ffmpegCandidates() gives a reference to a list shared by the whole process. It is copied
    // here, emptied for this case and put back below; without that, later tests in the same run
    // would find no ffmpeg there.
    const QStringList candidates = VideoAudio::ffmpegCandidates();
    VideoAudio::ffmpegCandidates().clear();
    {
        test::ScopedEnvironment noPath;
        // The home directory holds no ffmpeg, so a search along PATH comes back empty as well.
        noPath.set("PATH", home.path().toStdString());
        const QString text = failureOf(VideoAudio::extract(garbage, {}));
        // The message names the extension in lower case although the file is called clip.MKV.
        EXPECT_EQ(text, QStringLiteral(".mkv система не открывает сама, а ffmpeg рядом не нашёлся. Пересохрани файл в mp4 "
                                       "или mov - их приложение читает без посредников."));
    }
    VideoAudio::ffmpegCandidates() = candidates;
}

TEST_F(VideoAudioTest, AStopEndsTheProgramAndLeavesNoFile) {
    // A fifo nobody writes to: ffmpeg waits on it for ever.
    const QString fifo = home.path() + QStringLiteral("/endless.mkv");
    // Opening a fifo for reading blocks until a writer appears, which holds the program still
    // without any timing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::stop_source stop;
    // Shared, so that the captured task can still store its result whatever the order in which the
    // locals go.
    auto outcome = std::make_shared<test::Outcome<QString>>();
    auto running = test::capture(VideoAudio::extract(fifo, {}, stop.get_token(), VideoAudio::Engine::program), outcome);
    // The duration probe comes first and waits on the fifo too.
    const auto programs = [] { return childrenNamed(QStringLiteral("ffprobe")) + childrenNamed(QStringLiteral("ffmpeg")); };
    // The stop has to hit a program that is really running. One and not two: the probe is still
    // waiting, so ffmpeg has not been started beside it.
    ASSERT_TRUE(test::waitUntil([&] { return programs() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }, 10s));
    // Rethrowing a null pointer is undefined, so the test ends here if the task finished without
    // an error.
    ASSERT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), whisper::CancellationError);
    // An ended child that nobody reaped would still be counted, so zero means ended and collected.
    EXPECT_EQ(programs(), 0);
    EXPECT_TRUE(imported().isEmpty());
}

// The bootstrap installs the outside programs the imports start; a fresh machine must have them.
TEST(OutsidePrograms, YtDlpAndCatdocAreInstalledAndRun) {
    const struct {
        const char* program;
        // catdoc has no long option: "-V" prints its version.
        const char* versionOption;
        // Anchored at the start and open at the end: a suffix after the matched digits does no
        // harm.
        const char* versionPattern;
    } tools[] = {
        {"yt-dlp", "--version", R"(^\d{4}\.\d{2}\.\d{2})"},
        {"catdoc", "-V", R"(^Catdoc Version \d+\.\d+)"},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.program);
        const QByteArray printed = test::ChildProcess::run(QLatin1String(tool.program),
                                                          {QLatin1String(tool.versionOption)}, 30s);
        // Leaves the versions in the test's output, where a later failure of the other tests can
        // be read against them.
        std::cout << tool.program << ": " << printed.trimmed().toStdString() << std::endl;
        EXPECT_TRUE(QRegularExpression(QLatin1String(tool.versionPattern)).match(QString::fromUtf8(printed)).hasMatch())
            << printed.toStdString();
    }
}

TEST(VideoAudioRules, ProgressChunksErrorLinesAndTheProgramsArguments) {
    // One piece of ffmpeg's output, the length of the source in seconds if it is known, and the
    // fractions expected from it in order of appearance.
    struct Chunk {
        QString text;
        std::optional<double> duration;
        QList<double> values;
    };
    // Each value is the time divided by the duration: 90 s of 180 s is 0.5, and 10 s and 20 s of
    // 40 s are 0.25 and 0.5 from one chunk. 300 s of 180 s would be 1.67 and is held at 1.0. A
    // time of N/A or an unknown duration gives no value.
    for (const Chunk& c : std::vector<Chunk>{
             {QStringLiteral("frame=1 size=0kB time=00:01:30.00 bitrate=1kbits/s"), 180, {0.5}},
             {QStringLiteral("size=0kB time=N/A bitrate=N/A"), 180, {}},
             {QStringLiteral("time=00:00:10.00 x time=00:00:20.00"), 40, {0.25, 0.5}},
             {QStringLiteral("time=00:05:00.00"), 180, {1.0}},
             {QStringLiteral("time=00:01:30.00"), std::nullopt, {}},
         })
        EXPECT_EQ(VideoAudio::progressIn(c.text, c.duration), c.values) << c.text.toStdString();
    EXPECT_EQ(VideoAudio::probedSeconds("12.480000\n"), 12.48);
    // A source without a known length, such as a stream, has no duration to divide by, so the
    // result is empty and not zero.
    EXPECT_FALSE(VideoAudio::probedSeconds("N/A\n"));

    // Two different lines lead to the same reason for a damaged file, and an empty line falls
    // through to the general one.
    for (const auto& [line, reason] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("x.mp4: Invalid data found when processing input"), QStringLiteral("файл повреждён или дописан не до конца")},
             {QStringLiteral("moov atom not found"), QStringLiteral("файл повреждён или дописан не до конца")},
             {QStringLiteral("x: No such file or directory"), QStringLiteral("файла больше нет на месте")},
             {QStringLiteral("x: Permission denied"), QStringLiteral("нет доступа к файлу - перенеси его к себе в папку")},
             {QStringLiteral("Output file #0 does not contain any stream"), QStringLiteral("в этом файле нет звука")},
             {QString(), QStringLiteral("ffmpeg отказался разбирать этот файл")}})
        EXPECT_EQ(VideoAudio::human(line), reason);

    const QStringList arguments = VideoAudio::ffmpegArguments(QStringLiteral("/in/a.mov"), QStringLiteral("/out/a.m4a"));
    // Counted apart from the joined text below, which would look the same if two arguments had
    // been glued together with a space.
    EXPECT_EQ(arguments.size(), 17);
    // -nostdin keeps ffmpeg from reading this process's input. -stats asks for the progress lines
    // that progressIn() reads, which the error log level would otherwise silence.
    EXPECT_EQ(arguments.join(' '), QStringLiteral("-nostdin -y -i /in/a.mov -vn -ac 1 -ar 44100 -c:a aac -b:a 96k -loglevel "
                                                  "error -stats /out/a.m4a"));
}

class VideoLinkTest : public test::HomeTest {
protected:
    // Built anew on each call, so a test may change its copy freely. Only the two paths are set,
    // both below the test's home; the rest keeps its defaults.
    VideoLink::Settings settings() const {
        VideoLink::Settings s;
        s.tool = home.path() + QStringLiteral("/shared/Tools/yt-dlp");
        s.downloads = home.path() + QStringLiteral("/data/Downloads");
        return s;
    }
    // A stand-in downloader: writes its arguments to a file, runs the body, exits with its code.
    void standIn(const QString& body) {
        const QString tool = settings().tool;
        QDir().mkpath(QFileInfo(tool).absolutePath());
        QFile script(tool);
        // A failed assertion leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Both places are filled in a single pass, so a "%1" inside the body would stay as it is.
        // The loop writes one argument per line, which lets the tests address them by index.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1\"\n%2\n")
                         .arg(argvFile, body)
                         .toUtf8());
        // The script must be complete and closed before it is started: Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        ::chmod(QFile::encodeName(tool).constData(), 0755);
    }
    [[nodiscard]] QStringList journal() const { return test::withoutTimes(test::readLines(Trace::filePath())); }

    // Initialised from the base class's home, which is constructed before this member.
    const QString argvFile = home.path() + QStringLiteral("/argv.txt");
};

TEST_F(VideoLinkTest, TheDownloaderGetsItsArgumentsAndItsProgressAndPathAreRead) {
    VideoLink link(settings());
    const QString downloads = settings().downloads;
    // Progress comes once on each output stream, the second time above 100 percent. Then three
    // paths are printed: the real file, a relative name and a file outside the downloads. The
    // first must win although it is not the last line.
    standIn(QStringLiteral("echo '[download]  42.0% of 3.10MiB at 1.20MiB/s ETA 00:01'\n"
                           "echo '[download] 150.0% of 3.10MiB' >&2\n"
                           "f=\"%1/$(date +%s)-Интервью.m4a\"; touch \"$f\"\n"
                           "echo \"$f\"\necho 'relative/name.m4a'\necho '/etc/passwd'\n")
                .arg(downloads));
    QList<double> reports;
    std::vector<VideoLink::Phase::Kind> phases;
    // The signal carries no phase, so the lambda reads the current one at the moment of the
    // change.
    QObject::connect(&link, &VideoLink::phaseChanged, [&] { phases.push_back(link.phase().kind); });
    const QUrl address(QStringLiteral("https://rutube.ru/video/abc/?t=1"));
    const QString file = test::runTask(link.fetch(address, [&](double p) { reports.append(p); }), 30s);
    EXPECT_TRUE(QFileInfo(file).fileName().endsWith(QStringLiteral("-Интервью.m4a")));
    // The returned path has its symbolic links resolved, so the directory is resolved too before
    // the two are compared.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(downloads).canonicalFilePath());
    // Reports may still be on their way when the task ends. The wait's own result is dropped
    // because the next line checks both values.
    test::waitUntil([&] { return reports.size() == 2; });
    EXPECT_EQ(reports, (QList<double>{0.42, 1.0}));
    EXPECT_EQ(link.phase().kind, VideoLink::Phase::Kind::idle);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), VideoLink::Phase::Kind::fetching);

    QStringList argv = test::readLines(argvFile);
    // The list is indexed at 2 and 12 below, so its length is asserted first.
    ASSERT_EQ(argv.size(), 17);
    // The start of the file name differs from run to run. Its fixed parts are checked here, then a
    // placeholder takes its place so that the whole list can be compared at once.
    const QString output = argv[12];
    EXPECT_TRUE(output.startsWith(downloads + QLatin1Char('/'))) << output.toStdString();
    EXPECT_TRUE(output.endsWith(QStringLiteral("-%(title).80B.%(ext)s")));
    argv[12] = QStringLiteral("<template>");
    // The proxy's port also changes with each run; the pattern demands a loopback address and a
    // port that does not begin with zero.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[1-9][0-9]*$"),
                                   QRegularExpression::UseUnicodePropertiesOption)
                    .match(argv[2]).hasMatch())
        << argv[2].toStdString();
    argv[2] = QStringLiteral("<proxy>");
    // The double dash ends the options, so an address beginning with a dash could not pass for
    // one. The format list prefers sound alone over whole videos, and within each plain http over
    // m3u8.
    EXPECT_EQ(argv, (QStringList{"--ignore-config", "--proxy", "<proxy>", "--no-playlist", "--no-warnings", "--newline",
                                 "-f",
                                 "bestaudio[protocol^=http]/bestaudio[protocol^=m3u8]/best[protocol^=http]/"
                                 "best[protocol^=m3u8]",
                                 "-x", "--audio-format", "m4a", "-o", "<template>", "--print",
                                 "after_move:filepath", "--", "https://rutube.ru/video/abc/?t=1"}));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · ссылка: скачал звук - ") + QFileInfo(file).fileName()));

    // The same downloader serves the next link too.
    QFile::remove(argvFile);
    // The old argument file was removed first, so what is read next can only come from this second
    // run. Both runs may fall within one second and name the same file, hence the check is for
    // existence alone.
    const QString again = test::runTask(link.fetch(QUrl(QStringLiteral("https://youtu.be/x")), {}), 30s);
    EXPECT_TRUE(QFileInfo::exists(again));
    ASSERT_EQ(test::readLines(argvFile).size(), 17);
    EXPECT_EQ(test::readLines(argvFile).last(), QStringLiteral("https://youtu.be/x"));
}

TEST_F(VideoLinkTest, FailuresOfTheDownloaderAreToldInTheirWords) {
    struct Case {
        const char* name;
        QString body;
        QString text;
    };
    // The first line has PRIVATE in capitals, so the match ignores case. The server error matches
    // no known cause and gets the general text. The last script exits with success, yet a path
    // outside the downloads counts as no file.
    const std::vector<Case> cases{
        {"private", QStringLiteral("echo 'ERROR: [youtube] x: PRIVATE video. Sign in' >&2; exit 1"),
         QStringLiteral("Это видео закрыто: его не отдают без входа в аккаунт.")},
        {"server error", QStringLiteral("echo 'ERROR: HTTP Error 500' >&2; exit 1"),
         QStringLiteral("Не смог скачать по ссылке. Подробности в журнале.")},
        {"unreachable", QStringLiteral("echo 'ERROR: Unable to download webpage: timed out' >&2; exit 1"),
         QStringLiteral("Видео не открывается: похоже, сайт недоступен из вашей страны. Помогает включённый ВПН - или "
                        "скачайте файл и перетащите его сюда.")},
        {"a file outside the downloads", QStringLiteral("echo /etc/hostname"),
         QStringLiteral("Скачалось, но файла не нашлось")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoLink link(settings());
        standIn(c.body);
        EXPECT_EQ(failureOf(link.fetch(QUrl(QStringLiteral("https://vk.com/video1")), {}), 30s), c.text);
        // A failed download returns the phase to idle, unlike a failed install, which stays
        // visible as failed.
        EXPECT_EQ(link.phase().kind, VideoLink::Phase::Kind::idle);
    }
    // The general text hides the cause from the user, so the downloader's own line has to be in
    // the journal.
    EXPECT_FALSE(journal().filter(QStringLiteral("ссылка: не скачалось - ERROR: HTTP Error 500")).isEmpty());
}

TEST_F(VideoLinkTest, AStopEndsTheDownloaderAndWhatItStartedAndRemovesItsFiles) {
    VideoLink link(settings());
    const QString downloads = settings().downloads;
    // Like yt-dlp running ffmpeg: a child of its own that would outlive a plain kill.
    standIn(QStringLiteral("touch \"%1/$(date +%s)-Part.m4a.part\"\nsleep 300 &\nwait\n").arg(downloads));
    std::stop_source stop;
    auto outcome = std::make_shared<test::Outcome<QString>>();
    auto running = test::capture(link.fetch(QUrl(QStringLiteral("https://vimeo.com/1")), {}, stop.get_token()), outcome);
    // The file is written before the child starts; both are awaited so that the stop finds
    // something to remove and something to end.
    ASSERT_TRUE(test::waitUntil([&] { return !QDir(downloads).entryList(QDir::Files).isEmpty(); }));
    const auto sleepers = [] {
        int found = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            // Arguments in cmdline are separated by zero bytes. The literal is split because
            // "\0300" would be read as an octal escape, and its length, 5 + 1 + 3 + 1 = 10, is
            // given because the text would otherwise end at the first zero. The parent is not
            // compared, as the sleeper is a grandchild, so no other "sleep 300" may be running.
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll() == QByteArray("sleep\0" "300\0", 10)) ++found;
        }
        return found;
    };
    ASSERT_TRUE(test::waitUntil([&] { return sleepers() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }, 10s));
    EXPECT_THROW(std::rethrow_exception(outcome->error), whisper::CancellationError);
    EXPECT_TRUE(test::waitUntil([&] { return sleepers() == 0; }, 5s));
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoLinkTest, TheDownloaderIsInstalledOnlyFromThePinnedAddressWithItsDigest) {
    test::LoopbackHttpServer server;
    // The served program writes below $HOME, so the good case works only while HOME is the test's
    // home and data/Downloads matches settings().
    const QByteArray build = QByteArrayLiteral("#!/bin/sh\nf=\"$HOME/data/Downloads/1700000000-Из сети.m4a\"\n"
                                               "touch \"$f\"\necho \"$f\"\n");
    const QByteArray digest = QCryptographicHash::hash(build, QCryptographicHash::Sha256).toHex();
    server.setHandler([build](const test::HttpRequest& request) {
        if (request.path() == "/yt-dlp") return test::HttpResponse::text(build, 200, "application/octet-stream");
        return test::HttpResponse::empty(404);
    });
    struct Case {
        const char* name;
        QString address;
        QString digest;
        QString failure;
    };
    // The good case must stay last: the ones before it check that no tool exists, and all of them
    // share one tool path.
    const std::vector<Case> cases{
        {"bad address", QStringLiteral("no address"), QString::fromLatin1(digest), QStringLiteral("Неверный адрес качалки")},
        {"missing", server.url(QStringLiteral("/gone")).toString(), QString::fromLatin1(digest),
         QStringLiteral("Не смог поставить качалку: Не смог скачать качалку: сервер ответил 404")},
        {"bad digest", server.url(QStringLiteral("/yt-dlp")).toString(), QString(64, QLatin1Char('0')),
         QStringLiteral("Не смог поставить качалку: скачанный файл не прошёл проверку - ставить его не стану")},
        {"good", server.url(QStringLiteral("/yt-dlp")).toString(), QString::fromLatin1(digest), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoLink::Settings s = settings();
        s.installAddress = c.address;
        s.installDigest = c.digest;
        VideoLink link(s);
        const QString failure = failureOf(link.fetch(QUrl(QStringLiteral("https://youtu.be/x")), {}), 30s);
        EXPECT_EQ(failure, c.failure);
        if (!c.failure.isEmpty()) {
            // The failure is both thrown to the caller and kept in the phase, with the same text.
            EXPECT_EQ(link.phase().kind, VideoLink::Phase::Kind::failed);
            EXPECT_EQ(link.phase().failure, c.failure);
            EXPECT_FALSE(QFileInfo::exists(s.tool)) << "never installed, never run";
        } else {
            const QFileInfo tool(s.tool);
            EXPECT_TRUE(tool.isExecutable());
            // Qt keeps owner, user, group and others in one hex digit each, hence the mask 0x7777.
            // The expected value is 0x7755, that is mode 0755 with the owner's digit repeated for
            // the current user, who owns the file.
            EXPECT_EQ(int(tool.permissions() & 0x7777), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                               QFileDevice::WriteUser | QFileDevice::ExeUser |
                                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                               QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
    }
    const int asked = server.requestCount();
    // Once installed, the tool is used without another download.
    VideoLink::Settings s = settings();
    s.installAddress = server.url(QStringLiteral("/yt-dlp")).toString();
    s.installDigest = QString::fromLatin1(digest);
    VideoLink again(s);
    EXPECT_EQ(failureOf(again.fetch(QUrl(QStringLiteral("https://youtu.be/x")), {}), 30s), QString());
    // An unchanged request count shows that the installed file was used as it is.
    EXPECT_EQ(server.requestCount(), asked);
    const QStringList lines = journal();
    // Each of the four cases announces its install, the bad address included; the fifth link finds
    // the tool and announces nothing.
    EXPECT_EQ(lines.filter(QStringLiteral("действие · ссылка: ставлю качалку")).size(), 4);
    EXPECT_EQ(lines.filter(QStringLiteral("состояние · ссылка: качалка поставлена")).size(), 1);
}

TEST_F(VideoLinkTest, TheRealDownloaderFetchesASoundFileFromALoopbackServer) {
    const QString source = home.path() + QStringLiteral("/talk.m4a");
    test::ChildProcess::run(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=330:duration=2"),
                             QStringLiteral("-c:a"), QStringLiteral("aac"), source},
                            60s);
    test::LoopbackHttpServer server;
    // The path is captured by value, so the handler does not depend on the local variable.
    server.setHandler([source](const test::HttpRequest& request) {
        if (request.path() == "/media/talk.m4a") return test::HttpResponse::file(source, "audio/mp4");
        return test::HttpResponse::empty(404);
    });
    VideoLink::Settings s = settings();
    // With the path of an own tool empty, the yt-dlp found on this machine is the one that runs.
    s.tool.clear();
    s.system = {test::ChildProcess::locate(QStringLiteral("yt-dlp"))};
    // The test's server stands for a host outside, on loopback, the one place it may reach here.
    s.reachable = [](const QHostAddress& address) { return address.isLoopback(); };
    VideoLink link(s);
    QList<double> reports;
    const QString file =
        test::runTask(link.fetch(server.url(QStringLiteral("/media/talk.m4a")), [&](double p) { reports.append(p); }), 120s);
    EXPECT_TRUE(QFileInfo(file).fileName().endsWith(QStringLiteral("-talk.m4a"))) << file.toStdString();
    // Only the codec is compared; rate and channels stay as the source had them and are not pinned
    // here.
    EXPECT_EQ(streamOf(file).section(QLatin1Char(','), 0, 0), QStringLiteral("aac"));
}

TEST_F(VideoLinkTest, TheRealDownloaderReachesNothingOfThisComputerNotEvenByARedirectNorPastItsProxy) {
    // Exceptions to proxies in the environment open no way around ours.
    test::ScopedEnvironment environment;
    // Both spellings are set, since programs differ in which one they read.
    environment.set("no_proxy", "*");
    environment.set("NO_PROXY", "*");
    test::LoopbackHttpServer inside;
    // A request that got through would be answered with success and counted, so a leak shows in
    // requestCount().
    inside.setHandler([](const test::HttpRequest&) { return test::HttpResponse::text("inside", 200, "audio/mp4"); });
    // Same port and path under a name: it has to be judged by the address it resolves to, not by
    // its spelling.
    QUrl byName = inside.url(QStringLiteral("/media/talk.m4a"));
    byName.setHost(QStringLiteral("localhost"));
    // Stands for a host outside that sends the downloader back into the computer.
    test::AnsweringServer outside(QHostAddress(QStringLiteral("127.0.0.2")), [&](const QByteArray&) {
        return test::AnsweringServer::redirect(inside.url(QStringLiteral("/media/talk.m4a")));
    });
    struct Case {
        const char* what;
        QUrl link;
        std::function<bool(const QHostAddress&)> reachable;
    };
    const Case cases[] = {
        {"this computer", inside.url(QStringLiteral("/media/talk.m4a")), {}},
        {"a name for it", byName, {}},
        {"a redirect into it", outside.url(QStringLiteral("127.0.0.2"), QStringLiteral("/v")),
         [](const QHostAddress& address) { return address == QHostAddress(QStringLiteral("127.0.0.2")); }},
    };
    const QString refused = QStringLiteral("ссылка: качалку не пустил к 127.0.0.1:%1 - это адрес этого компьютера или его сети")
                                .arg(inside.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoLink::Settings s = settings();
        s.tool.clear();
        s.system = {test::ChildProcess::locate(QStringLiteral("yt-dlp"))};
        s.reachable = c.reachable;
        VideoLink link(s);
        // The journal grows through all the cases, so each one is measured against the count
        // before it; exactly one refusal may be added.
        const qsizetype before = journal().filter(refused).size();
        EXPECT_EQ(failureOf(link.fetch(c.link, {}), 120s),
                  QStringLiteral("Ссылка ведёт на этот компьютер или в его сеть - по таким ссылкам не скачиваю."));
        EXPECT_EQ(journal().filter(refused).size(), before + 1);
        EXPECT_EQ(link.phase().kind, VideoLink::Phase::Kind::idle);
    }
    EXPECT_EQ(inside.requestCount(), 0);
    // The single connection belongs to the redirect case and proves that its first hop really was
    // made.
    EXPECT_EQ(outside.connections(), 1);

    // A page whose sound comes over rtmp alone, which rtmpdump would fetch past the proxy.
    test::AnsweringServer rtmp(QHostAddress(QStringLiteral("127.0.0.3")), [](const QByteArray&) { return QByteArray(); });
    const QByteArray html = "<html><head><title>Talk</title></head><body><video><source src=\"rtmp://127.0.0.3:" +
                            QByteArray::number(rtmp.serverPort()) + "/live/talk\" type=\"video/mp4\"></video></body></html>";
    test::AnsweringServer page(QHostAddress(QStringLiteral("127.0.0.2")),
                               [&](const QByteArray&) { return test::AnsweringServer::ok(html, "text/html"); });
    VideoLink::Settings s = settings();
    s.tool.clear();
    s.system = {test::ChildProcess::locate(QStringLiteral("yt-dlp"))};
    s.reachable = [](const QHostAddress& address) { return address == QHostAddress(QStringLiteral("127.0.0.2")); };
    VideoLink link(s);
    // The format list asks for http and m3u8 only, so an rtmp source fits none of its choices and
    // the fetch ends with the general text.
    EXPECT_EQ(failureOf(link.fetch(page.url(QStringLiteral("127.0.0.2"), QStringLiteral("/talk")), {}), 120s),
              QStringLiteral("Не смог скачать по ссылке. Подробности в журнале."));
    // One connection shows that the page was read, so the zero for rtmp is not merely the result
    // of stopping earlier.
    EXPECT_EQ(page.connections(), 1);
    EXPECT_EQ(rtmp.connections(), 0);
}

} // namespace
