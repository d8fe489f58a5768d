// A program of the import tests that runs an import queue and is killed in the middle of a job:
// it queues a video (whose ffmpeg the test stands in) and a link, then runs until killed.
// Arguments: the queue file, the downloader, the downloads folder, the link, the video, ffmpeg.
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/VideoAudio.h"
#include "SorvelProto/Processing/VideoLink.h"
#include "SorvelWhisper/TranscriptionResult.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDBusConnection>

using namespace sorvel;
using namespace sorvel::proto;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 7) return 2;
    VideoAudio::ffmpegCandidates() = {arguments[6]};
    Library library;
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    VideoLink::Settings settings;
    settings.tool = arguments[2];
    settings.downloads = arguments[3];
    VideoLink link(settings);
    ImportQueue::Dependencies parts;
    parts.file = arguments[1];
    parts.library = &library;
    parts.keepAwake = &keeper;
    parts.videoLink = &link;
    // Never reached before the kill: the video's extraction does not end.
    parts.transcribe = [](QString, std::optional<BatchTranscriptionReservation>, std::function<void(double)>,
                          std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> { co_return {}; };
    ImportQueue queue(std::move(parts));
    queue.add({arguments[5]});
    queue.addLink(QUrl(arguments[4]));
    return QApplication::exec();
}
