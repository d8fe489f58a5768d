// SorvelDevServer: the product's server and model mirror for one developer's machine, so that
// `make run` can sign in, download the speech model and do the server's work without the internet.

#include "CalendarServer.h"
#include "GoogleServer.h"
#include "DevServer.h"
#include "UpdateOffer.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelSpeech/TTSMirror.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/ParakeetMirror.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using sorvel::devserver::DevServer;
using sorvel::devserver::HttpRequest;
using sorvel::devserver::UpdateOffer;

// Text for --help. main decodes it with fromLatin1, so keep it plain ASCII: a character stored as
// several UTF-8 bytes would print as several wrong ones.
constexpr const char* description =
    "The SORVEL server for development, on 127.0.0.1 only.\n"
    "\n"
    "Serves below http://127.0.0.1:<port>/v4/api:\n"
    "  identity   /auth/register, /auth/verify-email, /auth/resend-verification, /auth/login,\n"
    "             /auth/refresh, /auth/logout, /auth/me (GET, PATCH), /auth/me/change-password,\n"
    "             /auth/deletion, /auth/deletion/cancel\n"
    "  usage      /limits (the session and weekly windows; summaries count in them)\n"
    "  summaries  /summarize (a digest, key points, decisions and tasks taken from the\n"
    "             transcript's own sentences by plain rules)\n"
    "  meetings   /meetings (the list), /meetings/draft, /meetings/import,\n"
    "             /meetings/<import>/prepare-summary, /save-to-memory, /finalize,\n"
    "             /transcription-error, /meetings/<id> (GET, PATCH, DELETE), /graphs\n"
    "  memory     /memory/remember (a job: queued, running, then done, a step of 2 s each; its\n"
    "             facts are the text's sentences), /memory/queue, /memory (the sources),\n"
    "             /memory/<id> (a page of its text; DELETE), /memory/export (the facts as text)\n"
    "  shares     /shares (GET, POST), /shares/<slug> (DELETE)\n"
    "  chats      /chats (GET, POST), /chats/<id> (GET, PATCH, DELETE), /chats/<id>/messages\n"
    "             (GET, POST: the memory's three lines holding most of the question's words, each\n"
    "             with its record as a source; a question costs a credit of the usage windows),\n"
    "             /messages/<id>/feedback, /forget, /pending-facts, /chats/speech/config\n"
    "  graphs     /graphs (GET with include_archived, limit, cursor; POST), /graphs/<id> (GET, PATCH,\n"
    "             DELETE), /graphs/<id>/archive, /restore\n"
    "  map        /maps/<all or graph ids joined by commas> (the memory's and the imports' sentences,\n"
    "             their capitalised words as entities)\n"
    "  imports    /imports/text, /url, /file (multipart), /imports/queue, /history,\n"
    "             /imports/<id>/progress (an event stream: queued, parsing, then done, 1.5 s each)\n"
    "  plan       /billing/plan (the free plan; its daily queries are the session window's credits)\n"
    "  integrations /integrations, /integrations/notion/connect (opens /oauth/notion here),\n"
    "             /integrations/telegram/waitlist\n"
    "  journal    /diagnostics/events\n"
    "  admin      /admin/overview, /admin/users (limit, q), /admin/audit-log (limit: sign-ins, codes\n"
    "             sent, admin grants), /admin/transcription/queue; only for --admin accounts\n"
    "the update feed /app/linux/update.json (with --offer-update the build tree packed as its next\n"
    "build, signed with the development key, at /app/linux/SORVEL-<build>.sorvelpkg)\n"
    "and the model mirror below http://127.0.0.1:<port>/models/v2/<model>/ (manifest.json and its\n"
    "archives for linux-x64: Whisper, diarization-pyannote, campplus-coreml and the read-aloud\n"
    "voice speech-qwen3-tts, the dictation model parakeet-tdt-0.6b-v3), built from the committed test models, or from real sherpa-onnx model\n"
    "folders given with --models.\n"
    "A CalDAV calendar account below /calendars/ (login dev@yandex.ru, application password\n"
    "dev-app-password; its password page /yandex/app-passwords), with --app-defaults pointing\n"
    "the application's Yandex calendar at it; Google's sign-in and Calendar API below /google\n"
    "(the page sends the browser straight back with a code, one calendar, a meeting a day).\n"
    "\n"
    "No mail is sent: every code is printed here and appended to server.log in the data folder.\n"
    "Accounts, sessions, usage, meetings, memory, share links, chats, graphs, imports and\n"
    "integrations persist in state.json there.";

// Index 0 is the end the event loop watches, index 1 the end onSignal writes to. They are at file
// scope because a signal handler receives nothing but the signal's number. The handlers are
// installed only after socketpair has filled both, so onSignal never writes to -1.
int signalPipe[2] = {-1, -1};

// Runs in the middle of whatever the signal interrupted, where only async-signal-safe calls such
// as write() are allowed. QCoreApplication::quit() is not one of them, so the handler sends a byte
// and leaves the quitting to the notifier in quitOnSignals.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the data folder's lock is released.
void quitOnSignals(QCoreApplication& app) {
    // On failure no handler is installed, and both signals keep their default action of ending the
    // process at once. SOCK_CLOEXEC keeps the two ends from leaking into programs this process may
    // execute.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    // Needs the application object to exist already, since a notifier registers with the thread's
    // event dispatcher; as its child it is deleted with it.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // The byte stays unread in the socket: the first activation already ends the loop, so there is
    // no second signal to tell apart.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // Installed last, when the socket pair and its watcher are ready to receive the byte.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

// Points the application's model downloads (Whisper, diarization, voice prints, read-aloud) at this mirror in
// the settings file, keeping what else it holds. The file is read as the application reads it: a
// damaged one is set aside with what could still be read carried over, and the application says
// so when it starts.
void pointDefaults(const QString& path, const QString& serverBase) {
    // mkpath also succeeds when the folder is already there, so this works whether or not the
    // application has ever been started.
    QDir().mkpath(QFileInfo(path).path());
    const std::unique_ptr<QSettings> settings = sorvel::UserDefaults::file(path);
    const auto put = [&](const char* key, const QString& value) { settings->setValue(QLatin1String(key), value); };
    // Pairs of a settings key and the model's folder name in the mirror. The name has to be the
    // one the mirror serves, or the download asks for a manifest that is not there.
    const std::pair<const char*, const char*> downloads[] = {
        {sorvel::whisper::WhisperRuntimeConfiguration::manifestOverrideKey, "whisper-large-v3-turbo"},
        {sorvel::meetings::PyannoteMirror::manifestOverrideKey, sorvel::meetings::PyannoteMirror::model},
        {sorvel::proto::VoiceModelMirror::manifestOverrideKey, sorvel::proto::VoiceModelMirror::model},
        {sorvel::speech::TTSMirror::manifestOverrideKey, sorvel::speech::TTSMirror::model},
        {sorvel::whisper::ParakeetMirror::manifestOverrideKey, sorvel::whisper::ParakeetMirror::model}};
    for (const auto& [key, model] : downloads)
        put(key, serverBase + QLatin1String(sorvel::devserver::ModelMirror::prefix) + QLatin1String(model) +
                     QStringLiteral("/manifest.json"));
    // The Yandex calendar account of the development server.
    put("sorvel.proto.yandex.server", serverBase);
    put("sorvel.proto.yandex.passwords", serverBase + QLatin1String(sorvel::devserver::CalendarServer::passwordPage));
    // Google's sign-in and Calendar API of the development server, and its client identifier.
    for (const char* key : {"sorvel.proto.google.auth", "sorvel.proto.google.token", "sorvel.proto.google.api"})
        put(key, serverBase + QLatin1String(sorvel::devserver::GoogleServer::prefix));
    // Unlike the entries above, this is a bare identifier and not an address, so serverBase is not
    // put before it.
    put("sorvel.proto.google.client", QLatin1String(sorvel::devserver::GoogleServer::client));
    // A failed write becomes an exception that main turns into a message and exit code 2, so the
    // server does not go on running beside an application that still points elsewhere.
    if (!sorvel::UserDefaults::sync(*settings)) throw std::runtime_error("cannot write " + path.toStdString());
}

// Also handed to the server as its console. The flush matters when stdout is a pipe or a file: it
// is then buffered in blocks, and a sign-in code would stay invisible until the buffer filled.
void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

// Works in a fixed order: options, then the update offer and the server, then the application's
// settings, and the event loop last. A bad port or a failed start returns 2; otherwise the exit
// code is the event loop's.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("SorvelDevServer"));
    // Default folders are found from the executable and not from the current directory, so the
    // program can be started from anywhere. The path is available only once the application object
    // exists.
    const QString appDir = QCoreApplication::applicationDirPath();

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addHelpOption();
    // The variable is used as the option's default, so --port wins over SORVEL_DEV_PORT, which
    // wins over 8737. Its text goes through the same number check below as a typed port.
    const QString defaultPort = qEnvironmentVariable("SORVEL_DEV_PORT", QStringLiteral("8737"));
    QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1; 0 takes a free one (default: SORVEL_DEV_PORT or 8737)."),
        QStringLiteral("N"), defaultPort);
    // cleanPath folds the ".." by text alone: an executable in /work/build/bin gives
    // /work/build/dev-server.
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The server's data folder."),
                            QStringLiteral("DIR"),
                            QDir::cleanPath(appDir + QStringLiteral("/../dev-server")));
    QCommandLineOption models(QStringLiteral("models"),
                              QStringLiteral("Real model folders to serve (default: SORVEL_DEV_MODELS): a "
                                             "Whisper folder, or a folder holding whisper/ (and "
                                             "speaker/ with segmentation.onnx and embedding.onnx, "
                                             "voice/ with a Piper voice's model.onnx, tokens.txt "
                                             "and espeak-ng-data/)."),
                              QStringLiteral("DIR"), qEnvironmentVariable("SORVEL_DEV_MODELS"));
    // Has no default, so the settings file is touched only when the option is given.
    QCommandLineOption defaults(QStringLiteral("app-defaults"),
                                QStringLiteral("Points the application's model downloads at this mirror in "
                                               "this settings file of the application."),
                                QStringLiteral("FILE"));
    QCommandLineOption admin(QStringLiteral("admin"),
                             QStringLiteral("Lets this account into the admin family (/api/admin/...); "
                                            "may be given more than once."),
                             QStringLiteral("E-MAIL"));
    QCommandLineOption offerUpdate(QStringLiteral("offer-update"),
                                   QStringLiteral("Packs the build tree as its next build with the development key "
                                                  "and offers it in the update feed."));
    QCommandLineOption updateMinimum(QStringLiteral("update-minimum"),
                                     QStringLiteral("The update feed's lowest supported build (default 1)."),
                                     QStringLiteral("N"));
    parser.addOptions({port, data, models, defaults, admin, offerUpdate, updateMinimum});
    // Handles --help and unknown options by printing and ending the process itself, so the code
    // below sees only a command line that parsed.
    parser.process(app);

    bool numeric = false;
    // toUInt refuses empty text, letters and a minus sign through the flag; 65536 does parse, and
    // the range check below turns it away.
    const uint portNumber = parser.value(port).toUInt(&numeric);
    if (!numeric || portNumber > 65535) {
        std::fprintf(stderr, "SorvelDevServer: the port must be a number from 0 to 65535, not \"%s\"\n",
                     qPrintable(parser.value(port)));
        return 2;
    }

    DevServer::Options options;
    // The cast loses nothing after the range check; without it 70000 would silently become port
    // 4464.
    options.port = quint16(portNumber);
    // A relative --data is resolved against the current directory here, once, so the updates
    // folder and the printed line name the same absolute place.
    options.dataDirectory = QDir(parser.value(data)).absolutePath();
    options.fixturesDirectory = QDir::cleanPath(appDir + QStringLiteral("/../share/sorvel-dev/models"));
    // Left unset when neither the option nor the variable names a folder, because an empty path
    // made absolute would be the current directory.
    if (!parser.value(models).isEmpty()) options.modelsDirectory = QDir(parser.value(models)).absolutePath();
    options.console = print;
    options.admins = parser.values(admin);

    UpdateOffer::Options updateOptions;
    updateOptions.buildTree = QDir::cleanPath(appDir + QStringLiteral("/.."));
    updateOptions.key = QDir::cleanPath(appDir + QStringLiteral("/../share/sorvel-dev/update-dev.pem"));
    // Built from the data folder, so dataDirectory has to be set before this.
    updateOptions.folder = options.dataDirectory + QStringLiteral("/updates");
    updateOptions.offer = parser.isSet(offerUpdate);
    // Without the option the default of UpdateOffer::Options stands.
    if (parser.isSet(updateMinimum)) updateOptions.minimum = parser.value(updateMinimum).toLongLong();
    UpdateOffer updates(updateOptions);
    // The closure refers to updates without owning it. Keep updates declared before server: locals
    // are destroyed in reverse, so the server goes first and cannot call into a dead object.
    options.updates = [&updates](const HttpRequest& request) { return updates.answer(request); };

    // Every option, the updates closure included, is filled in before the server is built from
    // them.
    DevServer server(options);
    try {
        // The order counts: with port 0 the address is known only after start(), so setBase and
        // pointDefaults come after it. A failure in prepare() or start() also leaves the
        // application's settings file untouched.
        updates.prepare();
        server.start();
        updates.setBase(server.baseURL());
        if (parser.isSet(defaults)) pointDefaults(parser.value(defaults), server.baseURL());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SorvelDevServer: %s\n", error.what());
        return 2;
    }
    // A signal that arrives between here and exec() is not lost: its byte waits in the socket, and
    // the notifier fires as soon as the loop runs.
    quitOnSignals(app);
    // Both %1 take the address. The two values go in with one arg() call, so a percent sign in the
    // data path is not taken for a placeholder.
    print(QStringLiteral("SorvelDevServer listening on %1 (API %1/v4/api), data in %2")
              .arg(server.baseURL(), options.dataDirectory));
    print(updates.describe());
    for (const QString& model : server.mirrorModels())
        print(QStringLiteral("model mirror: %1/models/v2/%2").arg(server.baseURL(), model));
    // Once the loop ends, server, updates and app are destroyed in that order.
    return app.exec();
}
