// Renders every design-system and shared control, every icon, every symbol and the launch intro
// at a few instants to PNG files, under any platform (offscreen included). Any QML warning makes
// it fail, so it doubles as a check that the components load cleanly.
//
//   SorvelGallery [output folder]
//   SorvelGallery --page <page>
//
// With --page it shows that one page in a window until the window closes (or Ctrl+C), writing
// nothing: the "meetingsRecording" page so a developer can start, pause and stop a real recording
// by hand on this computer's sound server.
//
// The offscreen platform renders with Qt Quick's software renderer, which draws no shader
// effects (shadows). For pictures as a desktop shows them, run it on a GL display:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/test/bin/SorvelGallery gallery

#include "GalleryMeetings.h"
#include "GalleryRecording.h"
#include "SorvelDesignSystem/SorvelDesign.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Account/Limits.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/Processing/WorkInProgress.h"
#include "SorvelProto/Recording/RecordingState.h"
#include "SorvelProto/Records/WorkingStripModel.h"
#include "SorvelProto/RootState/AppState.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Meetings_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Meetings_ViewsPlugin)

namespace {

int warnings = 0;

// QML and script warnings count; the platform's own notes (no GL context, no runtime folder)
// are only passed on.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml =
        category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
        message.startsWith(QLatin1String("qrc:")) || message.startsWith(QLatin1String("file:"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) ++warnings;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Shot {
    QString file;
    QString page;
    double time = -1;
    QString theme = QStringLiteral("warm");
};

QList<Shot> shots() {
    QList<Shot> list{{"design-controls", "design"},
                     {"design-controls-dark", "design", -1, "dark"},
                     {"design-controls-neutral", "design", -1, "neutral"},
                     {"design-surfaces", "surfaces"},
                     {"placeholder-panel", "placeholder"},
                     {"proto-controls", "proto"},
                     {"record-feed", "feed"},
                     {"record-feed-compact", "feedCompact"},
                     {"icons", "icons"},
                     {"symbols", "symbols"},
                     {"logo", "logo"},
                     {"account-sign-in", "signIn"},
                     {"account-checking", "checking"},
                     {"account-views", "account"},
                     {"people", "people"},
                     {"meetings-list", "meetings"},
                     {"meetings-detail", "meetingsDetail"},
                     {"meetings-delete", "meetingsDelete"},
                     {"meetings-tasks", "meetingsTasks"},
                     {"meetings-export", "meetingsExport"},
                     {"meetings-preview", "meetingsPreview"},
                     {"meetings-recording", "meetingsRecording"},
                     {"meetings-record", "meetingsRecord"},
                     {"meetings-record-picker", "meetingsRecordPicker"}};
    for (double t : {0.0, 0.3, 0.6, 0.8, 0.93, 1.1, 2.1})
        list.append(Shot{QStringLiteral("intro-%1").arg(t, 0, 'f', 2), "intro", t});
    list.append(Shot{"intro-reduced", "introReduced"});
    return list;
}

void settle(QQuickView& view, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone never deletes what the unloaded page left behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.update();
    }
}

// A library of sample records for the feed, in a data folder of its own: recordings with two
// and five speakers, one without lines, one whose transcription failed, a pasted text.
QByteArray sampleLibrary() {
    const auto turns = [](int voices) {
        QStringList lines;
        for (int voice = 0; voice < voices; ++voice)
            lines.append(
                QStringLiteral(
                    R"({"voiceID": %1, "voiceName": "Голос %1", "shade": %2, "text": "%3", "time": "00:%4"})")
                    .arg(voice == 0 ? 0 : 100 + voice)
                    .arg(1.0 - 0.15 * voice)
                    .arg(QString(12 + 9 * voice, QChar(0x0430)))
                    .arg(10 + voice));
        return lines.join(QStringLiteral(", "));
    };
    const auto record = [&](int id, const char* title, int voices, const char* extra) {
        return QStringLiteral(R"({"id": %1, "title": "%2", "date": "2026-03-0%3T1%3:20:00Z", "duration": %4,
            "turns": [%5], "dropped": [] %6})")
            .arg(id)
            .arg(QString::fromUtf8(title))
            .arg(id % 9 + 1)
            .arg(300 + 61 * id % 3000)
            .arg(turns(voices))
            .arg(QString::fromUtf8(extra));
    };
    const QStringList items{
        record(1001, "Планёрка отдела продаж", 2, ""),
        record(
            1002, "Созвон с клиентом о сроках поставки и новом договоре", 0,
            R"(, "processingIdentity": {"recording": {"_0": "S2"}}, "processing": {"identity": {"recording": {"_0": "S2"}},
               "phase": "failed", "failure": "interrupted", "updatedAt": "2026-03-03T13:20:00Z"})"),
        record(1003, "Разбор квартала с пятью участниками", 5, ""),
        record(1004, "Заметки к выступлению", 1, R"(, "kind": "document", "caption": "1 204 знака")"),
        record(1005, "Голосовая заметка", 0, "")};
    return "{\"graves\": [], \"items\": [" + items.join(QStringLiteral(", ")).toUtf8() + "]}";
}

// Speakers with and without pictures, and contacts with photos for the picker.
void samplePeople() {
    using namespace sorvel::proto;
    const auto photo = [](QColor colour, int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        for (int x = width / 3; x < width - width / 3; ++x)
            for (int y = height / 4; y < height - height / 4; ++y)
                image.setPixelColor(x, y, colour.lighter(160));
        return image;
    };
    const Person anna = People::shared().add(QStringLiteral("Анна Петрова"));
    SpeakerFaces::shared().put(photo(QColor(0x6a, 0x8c, 0xaf), 300, 200), anna);
    SpeakerFaces& faces = SpeakerFaces::shared();
    faces.contactsSource = [photo] {
        SpeakerFaces::ContactsRead read;
        int n = 0;
        for (const auto& [name, colour] : std::vector<std::pair<QString, QColor>>{
                 {QStringLiteral("Борис Яковлев"), QColor(0xc0, 0x7a, 0x50)},
                 {QStringLiteral("Вера Смирнова"), QColor(0x5a, 0xa0, 0x7a)},
                 {QStringLiteral("Глеб Орлов"), QColor(0x90, 0x70, 0xb0)}}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            photo(colour, 90, 60).save(&buffer, "PNG");
            read.rows.append({QStringLiteral("g%1").arg(++n), name, bytes});
        }
        return read;
    };
}

int signalPipe[2] = {-1, -1};

// Ctrl+C or a SIGTERM ends the page mode through the event loop, so the temporary folders go.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QStringList pageNames() {
    QStringList names;
    for (const Shot& shot : shots())
        if (!names.contains(shot.page)) names.append(shot.page);
    return names;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(countWarnings);
    // The feed's sample library lives in a home of its own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    samplePeople();
    const bool pageMode = argc > 1 && qstrcmp(argv[1], "--page") == 0;
    const QString shownPage = pageMode && argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (pageMode && !pageNames().contains(shownPage)) {
        std::fprintf(stderr, "no page \"%s\"; the pages: %s\n", qPrintable(shownPage),
                     qPrintable(pageNames().join(QStringLiteral(", "))));
        return 2;
    }
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!pageMode && !QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 2;
    }
    for (const auto& failure : sorvel::design::SorvelFontRegistry::registerBundledFonts())
        qWarning("font: %s", qPrintable(failure.description()));

    QDir().mkpath(QFileInfo(sorvel::proto::LibraryStore::fileURL()).absolutePath());
    QFile store(sorvel::proto::LibraryStore::fileURL());
    if (!store.open(QIODevice::WriteOnly) || store.write(sampleLibrary()) < 0) return 2;
    store.close();
    sorvel::proto::Library library;
    library.hideIntroduction();
    library.beginProcessing(sorvel::proto::ProcessingIdentity::recording(QStringLiteral("S9")),
                            QStringLiteral("Созвон, который сейчас расшифровывается"),
                            QDateTime::currentDateTime(), 120, QStringLiteral("/dev/null"),
                            QStringLiteral("mac"), {}, {});
    sorvel::proto::WorkInProgress work;
    const QDateTime started = QDateTime::currentDateTime().addSecs(-185);
    work.setJobs({{QStringLiteral("Интервью с дизайнером.m4a"),
                   {sorvel::proto::WorkInProgress::JobState::Kind::extracting, 0.37, {}, {}},
                   started}});
    sorvel::proto::NotesState notes{nullptr};
    sorvel::proto::RecordingState recording{false};
    sorvel::proto::AppState state(library, notes, recording);
    sorvel::proto::WorkingStripModel strip(work, state, sorvel::Clock::monotonic());

    // Low in the session, more left in the week: the bars, the hint and the estimate all show.
    const QDateTime now = QDateTime::currentDateTime();
    sorvel::proto::Limits::shared().setServer(
        sorvel::proto::Limits::ServerWindows{0.85, now.addSecs(5400), 0.4, now.addDays(3)});

    GalleryMeetings meetings;
    GalleryRecording meetingRecording;
    QQuickView view;
    meetings.askWhereToSaveOver(view.engine(), &view);
    view.rootContext()->setContextProperty(QStringLiteral("galleryLibrary"), &library);
    view.rootContext()->setContextProperty(QStringLiteral("galleryMeetings"), meetings.listStore());
    view.rootContext()->setContextProperty(QStringLiteral("galleryRecording"), meetingRecording.store());
    view.rootContext()->setContextProperty(QStringLiteral("galleryStrip"), &strip);
    QObject::connect(view.engine(), &QQmlEngine::warnings,
                     [](const QList<QQmlError>& errors) { warnings += int(errors.size()); });
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setColor(Qt::white);
    view.setSource(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) return 1;
    view.show();

    if (pageMode) {
        quitOnSignals(app);
        view.setTitle(QStringLiteral("Sorvel Gallery: ") + shownPage);
        view.rootObject()->setProperty("interactive", true);
        meetings.prepare(shownPage);
        view.rootObject()->setProperty("page", shownPage);
        std::printf("showing %s\n", qPrintable(shownPage));
        std::fflush(stdout);
        const int code = app.exec();
        return warnings > 0 ? 1 : code;
    }

    for (const Shot& shot : shots()) {
        sorvel::design::SorvelDesign::shared().setTheme(shot.theme);
        QObject* root = view.rootObject();
        // Unload the previous page first, so nothing of it (an open menu) lingers in the overlay.
        root->setProperty("page", QString());
        settle(view, 30);
        root->setProperty("time", shot.time);
        meetings.prepare(shot.page);
        root->setProperty("page", shot.page);
        // The meetings pages wait for their loopback server's answers.
        settle(view, shot.page.startsWith(QLatin1String("meetings")) ? 600 : 150);
        const QImage image = view.grabWindow();
        const QString path = output + u'/' + shot.file + QStringLiteral(".png");
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::printf("%s\n", qPrintable(path));
    }
    sorvel::design::SorvelDesign::shared().setTheme(QStringLiteral("warm"));
    if (warnings > 0) {
        std::fprintf(stderr, "%d warning(s)\n", warnings);
        return 1;
    }
    return 0;
}
