// A folder of material imported end to end with real parts only: an audio file and a video made by
// ffmpeg now, a DOCX and a picture, then a link a loopback server serves to the real yt-dlp; the
// fixture Whisper model transcribes in the real worker; the records, the note, the notices (one for
// the batch's records), the journal and the queue file are read where the application leaves them.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/Diarization.h"
#include "SorvelProto/Processing/DocumentNotes.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/VideoLink.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "WhisperFixture.h"
#include "ZipPackage.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;
using Kind = ImportQueue::JobState::Kind;

// Describes the first audio stream as one line of comma-separated values. ffprobe prints the
// fields in its own order and not in the order asked, so the sample rate comes before the
// channels: "aac,44100,1". The trim removes the line end, so the result compares as plain text.
QString ffprobeStream(const QString& file) {
    return QString::fromUtf8(test::ChildProcess::run(
                                 QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                  QStringLiteral("stream=codec_name,channels,sample_rate"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), file}))
        .trimmed();
}

// Builds the import chain from its real parts around a temporary home: a local mirror serves the
// fixture model, the runtime drives the worker, and the queue ties them to the library. SetUp
// makes the runtime and the hooks; the test then makes its files, the link if it needs one, and
// last the queue.
class ImportEndToEndTest : public test::HomeTest {
protected:
    void SetUp() override {
        auto defaults = UserDefaults::standard();
        // Points the model's manifest at the local mirror, so the model comes from the fixture. It
        // has to be set before the model is first fetched.
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        // Detection by the random-weight model picks any language and its words then count as
        // invented: the fixtures are Russian, and so is the choice.
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QStringLiteral("Русский"));
        defaults->sync();
        BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = TranscriptionHelperClient::live(std::nullopt, {}, 5, {}, TranscriptionSupervisorClock::live().sleep);
        // Both preparation reports are swallowed, as no test here looks at them.
        parts.slowPreparation = [](double) {};
        parts.preparationReport = [](const ModelPreparationReport&) {};
        runtime = std::make_unique<BatchTranscriptionRuntime>(model, std::move(parts));
        // The notices and sounds go into this object's lists through process-wide hooks, which
        // TearDown has to clear.
        TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        ShellHooks::shared().tapSound = [this](const QString& sound) { sounds.append(sound); };
        ShellHooks::shared().playSound = [this](const QString& sound) { sounds.append(sound); };
        // The notes are checked in their folder, so showing one does nothing.
        DocumentNotes::shower() = [](const QString&) {};
        // No speaker models here: the records keep plain turns.
        Diarization::diarizer() = [](meetings::MeetingDiarizationTuning, std::chrono::milliseconds) {
            return meetings::MeetingLocalDiarizerClient::unavailable(QStringLiteral("нет моделей"));
        };
    }
    // The order matters. The queue calls into the runtime, so it finishes and goes first; the
    // hooks, which hold this, are cleared next, and the worker is shut down last, when nothing can
    // ask it for more.
    void TearDown() override {
        // A failed ASSERT leaves the test early, so the queue may not exist yet or may still be
        // working. The wait gives running jobs up to two minutes to end before the queue is
        // destroyed.
        if (queue) test::waitUntil([&] { return !queue->running(); }, 120s);
        queue.reset();
        TransientNotice::setSink({});
        ShellHooks::shared().tapSound = {};
        ShellHooks::shared().playSound = {};
        DocumentNotes::shower() = {};
        Diarization::diarizer() = {};
        // The shutdown is a coroutine, so it has to be run to its end, here for at most 20
        // seconds.
        auto stopping = runtime->supervisor().shutdown();
        test::runTask(std::move(stopping), 20s);
    }

    // Makes a file inside the folder that will be imported. ffmpeg applies options to the file
    // named after them, so the path must stay last: encoder options placed after it would not
    // reach the output.
    QString ffmpeg(const QString& name, const QStringList& inputs) {
        const QString path = folder + QLatin1Char('/') + name;
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
        test::ChildProcess::run(QStringLiteral("ffmpeg"), arguments + inputs + QStringList{path}, 120s);
        return path;
    }
    // Spoken Russian, so the worker has speech to work on.
    QString speech(const QString& name, const QString& words) {
        // The speech lies in the home, outside the imported folder, or the queue would take it as
        // one more recording.
        const QString wav = home.path() + QLatin1Char('/') + name + QStringLiteral(".speech.wav");
        test::ChildProcess::run(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-s"), QStringLiteral("140"),
                                 QStringLiteral("-w"), wav, words},
                                60s);
        return wav;
    }
    [[nodiscard]] QStringList journal() const { return test::withoutTimes(test::readLines(Trace::filePath())); }
    // A queue over the real worker, the test's library and the loopback downloader.
    void makeQueue() {
        ImportQueue::Dependencies parts;
        // The queue file lies in the data directory under the name that the last check of the
        // first test reads back through queue->file().
        parts.file =
            storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-import-queue.json");
        parts.library = &library;
        parts.keepAwake = &keeper;
        // A plain pointer is taken at this moment, so a test that adds a link must fill link
        // before calling makeQueue. The test of formats adds none and leaves it null.
        parts.videoLink = link.get();
        // The work is handed to the fixture's runtime; the lambda holds this, so the queue must
        // not outlive the fixture.
        parts.transcribe = [this](QString file, std::optional<BatchTranscriptionReservation> reservation,
                                  std::function<void(double)> progress, std::stop_token stop) {
            return runtime->transcribe(std::move(file), std::move(reservation), std::move(progress),
                                       std::move(stop));
        };
        queue = std::make_unique<ImportQueue>(std::move(parts));
    }

    // The home is part of the base class and so exists before this is set. Only the path is made
    // here; each test creates the folder itself, since ffmpeg does not create missing folders.
    const QString folder = home.path() + QStringLiteral("/Материалы");
    test::WhisperMirror whisperMirror;
    whisper::WhisperLocalTranscriber model{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)))};
    std::unique_ptr<BatchTranscriptionRuntime> runtime;
    Library library;
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    std::unique_ptr<VideoLink> link;
    // Declared after the library, the keeper and the link it points to, so that even without
    // TearDown it would be destroyed before them.
    std::unique_ptr<ImportQueue> queue;
    QStringList notices;
    QStringList sounds;
};

TEST_F(ImportEndToEndTest, AFolderAndALinkBecomeTranscribedRecordsAndANote) {
    QDir().mkpath(folder);
    const QString said = speech(QStringLiteral("a"), QStringLiteral("Добрый день. Сегодня обсуждаем план работ на неделю."));
    // The two media files share one speech, so both give the worker real words; the video only
    // adds a picture to it.
    ffmpeg(QStringLiteral("Созвон.m4a"), {QStringLiteral("-i"), said, QStringLiteral("-c:a"), QStringLiteral("aac")});
    // The test picture has no end of its own, so -shortest is what stops the video when the speech
    // ends. Without it ffmpeg would run until the helper's time limit.
    ffmpeg(QStringLiteral("Демо.mp4"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc=size=96x64:rate=5"), QStringLiteral("-i"), said,
                                         QStringLiteral("-shortest"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    test::docx(folder + QStringLiteral("/Итоги.docx"), "Решили начать в понедельник.");
    QFile picture(folder + QStringLiteral("/схема.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // Only the beginning of a PNG: the picture is to be skipped, so it needs no content.
    picture.write("\x89PNG\r\n");
    picture.close();

    // Kept outside the imported folder, so this file can reach the queue only through the link.
    // That is also why the ffmpeg helper, which writes into the folder, is not used for it.
    const QString served = home.path() + QStringLiteral("/served/lecture.m4a");
    QDir().mkpath(QFileInfo(served).absolutePath());
    test::ChildProcess::run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                       QStringLiteral("-i"), said, QStringLiteral("-c:a"), QStringLiteral("aac"), served},
                            60s);
    test::LoopbackHttpServer server;
    // One path gives the file and any other a 404, so the link has to be asked for exactly as it
    // was added.
    server.setHandler([served](const test::HttpRequest& request) {
        if (request.path() == "/talks/lecture.m4a") return test::HttpResponse::file(served, "audio/mp4");
        return test::HttpResponse::empty(404);
    });

    VideoLink::Settings settings;
    // Names the yt-dlp found on this machine as the one to use.
    settings.system = {test::ChildProcess::locate(QStringLiteral("yt-dlp"))};
    // The test's server stands for a host outside, on loopback, the one place it may reach here.
    settings.reachable = [](const QHostAddress& address) { return address.isLoopback(); };
    settings.downloads = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Downloads");
    // Has to stand before makeQueue, which copies the pointer.
    link = std::make_unique<VideoLink>(settings);
    makeQueue();

    queue->add({folder});
    queue->addLink(server.url(QStringLiteral("/talks/lecture.m4a")));
    // Three jobs: the audio file, the video and the link. The document becomes a note and the
    // picture is skipped, so neither has one. The jobs are there as soon as the two calls return,
    // before the wait below.
    ASSERT_EQ(queue->jobs().size(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 300s));

    // The worker heard each file and the records keep their turns.
    QStringList titles;
    for (const ImportQueue::Job& job : queue->jobs()) {
        SCOPED_TRACE(job.title.toStdString());
        // An ASSERT and not an EXPECT, because the next lines use the produced record; the job's
        // own message then tells why there is none.
        ASSERT_TRUE(job.producedItem) << job.state.message.toStdString();
        const std::optional<Item> record = library.item(*job.producedItem);
        ASSERT_TRUE(record);
        titles.append(record->title);
        EXPECT_EQ(job.state.kind, Kind::done) << job.state.message.toStdString();
        EXPECT_FALSE(library.turns(*job.producedItem).isEmpty());
        // The batch tells its records together, so a notice for a single record here would tell it
        // twice.
        for (const Notice& notice : NoticeCenter::shared().items())
            EXPECT_NE(notice.title, record->title + " разобран") << "the batch tells its records once";
    }
    // One notice for the three, its speakers without names counted.
    const QList<Notice>& told = NoticeCenter::shared().items();
    // Each of the three records brings one speaker without a name, which makes 3 in the detail.
    // The notice speaks for several records, so it must not point to one of them.
    EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(), [](const Notice& notice) {
        return notice.kind == NoticeKind::ready && notice.title == QStringLiteral("Разобрал 3 файла") &&
               notice.detail == QStringLiteral("3 новых спикера ещё без имён") && !notice.item;
    }));
    // The link's record is named after the downloaded file.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Демо"), QStringLiteral("Созвон"), QStringLiteral("lecture")}));

    // The video's sound went through extraction into a mono AAC file.
    const QStringList extracted =
        QDir(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported")).entryList({QStringLiteral("Демо-*.m4a")});
    // The copy's name goes on after the title, so it is found by a pattern. Exactly one match is
    // needed before first() can be used.
    ASSERT_EQ(extracted.size(), 1);
    // espeak-ng normally speaks at 22050 Hz and the video keeps that rate, so 44100 shows that the
    // sound was encoded anew and not just copied out.
    EXPECT_EQ(ffprobeStream(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported/") + extracted.first()),
              QStringLiteral("aac,44100,1"));

    // The document became a note with its source; the picture was skipped.
    EXPECT_EQ(test::readBytes(DocumentNotes::folder() + QStringLiteral("/Итоги.md")),
              (QStringLiteral("Источник: Итоги.docx (") + folder + QStringLiteral("/Итоги.docx)\n\nРешили начать в понедельник.\n"))
                  .toUtf8());
    // The 2 are the audio and the video, the 1 is the picture. The document is not in this count
    // and has the next notice to itself.
    EXPECT_TRUE(notices.contains(QStringLiteral("Взял 2 файла · пропустил 1"))) << notices.join('|').toStdString();
    EXPECT_TRUE(notices.contains(QStringLiteral("Документ в заметках, папка «Документы»"))) << notices.join('|').toStdString();

    const QStringList lines = journal();
    // Looks for a part of a line, because several lines go on with job numbers or names that
    // change from run to run.
    const auto has = [&](const QString& text) { return !lines.filter(text).isEmpty(); };
    // With media in the batch the skipped picture is counted on this line, so the line about
    // documents below reports 0 skipped.
    EXPECT_TRUE(has(QStringLiteral("импорт: принято 2, уже в работе 0, не подошло 1")));
    EXPECT_TRUE(has(QStringLiteral("импорт: документов 1, не прочитано 0, пропущено 0")));
    EXPECT_TRUE(has(QStringLiteral("queue.link.enqueued job=")));
    EXPECT_TRUE(has(QStringLiteral("queue.audio.extracted job=")));
    EXPECT_TRUE(has(QStringLiteral("ссылка: скачал звук - ")));
    EXPECT_TRUE(has(QStringLiteral("система: попросил не придерживать - разбор очереди")));
    // Done jobs are not kept in the file.
    EXPECT_TRUE(QJsonDocument::fromJson(test::readBytes(queue->file())).array().isEmpty());
}

// Fault mended: the open panel offered .ogg, .opus and .wma, the intake took them, and the
// transcriber refused every one as a format it does not support. The panel, the intake and the
// transcriber now read one list: every kind of file the panel offers, made here by ffmpeg,
// becomes a transcribed record through the real worker.
TEST_F(ImportEndToEndTest, EveryKindOfFileTheOpenPanelOffersBecomesATranscribedRecord) {
    // The steady model: its words survive the filter whatever a codec did to the sound.
    test::WhisperMirror steady{test::whisperSteadyFixtureDirectory()};
    {
        auto defaults = UserDefaults::standard();
        // Replaces the address SetUp wrote. This must happen before the queue gets its first file,
        // or the other fixture model would be loaded.
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           steady.manifestURL().toString());
        defaults->sync();
    }
    QDir().mkpath(folder);
    const QString said = speech(QStringLiteral("formats"), QStringLiteral("Добрый день. Начинаем планёрку."));
    const QStringList sound{QStringLiteral("-i"), said};
    // The test picture is the first input and the speech the second; -shortest again ends the file
    // with the speech. 25 frames a second are used because the MPEG-1 and MPEG-2 encoders accept
    // only certain rates, and 5 is not one of them.
    const QStringList picture{QStringLiteral("-f"),       QStringLiteral("lavfi"),
                              QStringLiteral("-i"),       QStringLiteral("testsrc=size=96x64:rate=25"),
                              QStringLiteral("-i"),       said,
                              QStringLiteral("-shortest")};
    // How ffmpeg makes each kind: the sound alone or under a small picture, then these arguments.
    const struct {
        // Compared with the offered pattern without its "*.", so it is written in lower case with
        // no dot.
        const char* extension;
        // Chooses the inputs: the speech under the test picture, or the speech alone.
        bool video;
        // Separated by spaces; an empty string leaves the choice of encoder to ffmpeg, by the
        // extension. Some kinds need more: narrowband AMR takes only 8000 Hz, and .qt names its
        // container with -f because the extension does not tell ffmpeg which one to write.
        const char* arguments;
        // Every encoder the row needs, including those ffmpeg picks by itself: .aif has no
        // arguments but still needs pcm_s16be. One that is absent leaves the kind out instead of
        // failing the test.
        const char* encoders;
    } recipes[] = {
        {"aac", false, "-c:a aac", "aac"},
        {"aif", false, "", "pcm_s16be"},
        {"aiff", false, "", "pcm_s16be"},
        {"amr", false, "-ar 8000 -c:a libopencore_amrnb", "libopencore_amrnb"},
        {"caf", false, "", "pcm_s16le"},
        {"flac", false, "", "flac"},
        {"m4a", false, "-c:a aac", "aac"},
        {"mp3", false, "-c:a libmp3lame", "libmp3lame"},
        {"ogg", false, "-c:a libvorbis", "libvorbis"},
        {"opus", false, "-c:a libopus", "libopus"},
        {"wav", false, "", "pcm_s16le"},
        {"wma", false, "-c:a wmav2", "wmav2"},
        {"3gp", true, "-c:v mpeg4 -c:a aac", "mpeg4 aac"},
        {"avi", true, "-c:v mpeg4 -c:a libmp3lame", "mpeg4 libmp3lame"},
        {"flv", true, "-c:v flv -c:a aac", "flv aac"},
        {"m2ts", true, "-c:v mpeg2video -c:a mp2", "mpeg2video mp2"},
        {"m4v", true, "-c:v mpeg4 -c:a aac -f mp4", "mpeg4 aac"},
        {"mkv", true, "-c:v mpeg4 -c:a aac", "mpeg4 aac"},
        {"mov", true, "-c:v mpeg4 -c:a aac", "mpeg4 aac"},
        {"mp4", true, "-c:v mpeg4 -c:a aac", "mpeg4 aac"},
        {"mpeg", true, "-c:v mpeg1video -c:a mp2", "mpeg1video mp2"},
        {"mpg", true, "-c:v mpeg1video -c:a mp2", "mpeg1video mp2"},
        {"ogv", true, "-c:v libtheora -c:a libvorbis", "libtheora libvorbis"},
        {"qt", true, "-c:v mpeg4 -c:a aac -f mov", "mpeg4 aac"},
        {"ts", true, "-c:v mpeg2video -c:a mp2", "mpeg2video mp2"},
        {"webm", true, "-c:v libvpx -c:a libopus", "libvpx libopus"},
        {"wmv", true, "-c:v wmv2 -c:a wmav2", "wmv2 wmav2"},
    };
    // Skipping empty parts matters for rows without arguments: they must add nothing, while an
    // empty string handed to ffmpeg would be taken for an output name.
    const auto words = [](const char* text) {
        return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
    };
    QSet<QString> encoders;
    for (const QByteArray& line :
         test::ChildProcess::run(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")})
             .split('\n')) {
        // A line of the list starts with a column of flags, and the encoder's name comes second.
        // The legend above the list passes through here too, but what it adds, such as "=",
        // matches no encoder.
        const QStringList columns = words(line.simplified().constData());
        if (columns.size() >= 2) encoders.insert(columns[1]);
    }

    QStringList made;
    // Driven by the list the application offers and not by the recipes, so a kind added there
    // without a recipe here fails the test.
    for (const QString& pattern : ImportQueue::mediaPatterns()) {
        // Drops the "*." of the pattern: "*.ogg" gives "ogg".
        const QString extension = pattern.mid(2);
        SCOPED_TRACE(extension.toStdString());
        const auto recipe = std::find_if(std::begin(recipes), std::end(recipes), [&](const auto& row) {
            return extension == QLatin1String(row.extension);
        });
        if (recipe == std::end(recipes)) {
            ADD_FAILURE() << "the open panel offers ." << extension.toStdString()
                          << " and no file is made for it here";
            // The failure is already recorded; going on lets the other kinds be tried in the same
            // run.
            continue;
        }
        QStringList missing;
        for (const QString& encoder : words(recipe->encoders))
            if (!encoders.contains(encoder)) missing.append(encoder);
        if (!missing.isEmpty()) {
            // Builds of ffmpeg differ in their encoders, so a kind that cannot be made is printed
            // and not counted as a failure.
            std::cout << "not tried: ." << extension.toStdString() << ", this ffmpeg has no encoder "
                      << missing.join(QStringLiteral(", ")).toStdString() << '\n';
            continue;
        }
        // The extension is part of the name, so every file has its own title and a failed kind can
        // be told from the others.
        const QString title = QStringLiteral("Планёрка-") + extension;
        ffmpeg(title + QLatin1Char('.') + extension,
               (recipe->video ? picture : sound) + words(recipe->arguments));
        // Only files really made are listed; this list is what the records are compared with at
        // the end.
        made.append(title);
    }
    // Kinds can be left out above, even all of them, and the test would then pass without proving
    // anything. At least .ogg has to be there, so an ffmpeg without libvorbis fails here.
    ASSERT_TRUE(made.contains(QStringLiteral("Планёрка-ogg")));

    makeQueue();
    queue->add({folder});
    // Each file made must be taken in; a smaller number means the intake refused a kind that the
    // panel offers.
    EXPECT_EQ(queue->jobs().size(), made.size());
    // Up to 27 files go through one worker, hence a longer limit than in the test above.
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 600s));
    QStringList transcribed;
    for (const ImportQueue::Job& job : queue->jobs()) {
        SCOPED_TRACE(job.title.toStdString());
        EXPECT_EQ(job.state.kind, Kind::done) << job.state.message.toStdString();
        // A job without a record is noted and passed over, so one bad format does not hide the
        // results of the rest.
        if (!job.producedItem) {
            ADD_FAILURE() << "no record";
            continue;
        }
        EXPECT_FALSE(library.turns(*job.producedItem).isEmpty());
        // The job's title is the file's name without its extension, the same form that made holds.
        transcribed.append(job.title);
    }
    // The patterns and the queue may put the kinds in different orders, so both lists are sorted
    // first. A mismatch then shows by name which kinds gave no record.
    made.sort();
    transcribed.sort();
    EXPECT_EQ(transcribed, made);
}

} // namespace
