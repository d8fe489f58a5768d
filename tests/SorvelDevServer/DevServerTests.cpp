/*
 * Exercises the real development server binary from outside and checks its answers, files on disk
 * and console output. Tests built on the DevServerTest fixture talk to a server already started on
 * a free port, while those that need their own command line flags begin from a bare TestHome and
 * start the process themselves. Account tests go through an AccountWiring and take the mailed
 * codes from server.waitForCode; model tests first write the mirror's addresses into the user
 * defaults, then run the application's installers. Requests that a client library would not send
 * go over a raw socket, through post and exchange.
 */
#include "../Account/AccountTestSupport.h"
#include "Account/Limits.h"
#include "Account/ServerLimits.h"
#include "DevServerTest.h"
#include "ServerDoubles/ZipArchive.h"
#include "SorvelAPI/AuthEndpoints.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelModelMirror/ModelManifest.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "support/BuildTree.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <cmath>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using api::APIError;
using proto::AppPhase;
using proto::AuthState;

// Goes out through the wiring's own client, so an answer also shows that its access token is
// accepted; a refusal leaves await as an exception and fails the calling test.
api::AuthMeResponseDTO me(const AccountWiring& wiring) {
    return api::test::await(
        wiring.client.send(api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults())));
}

// The application's own account state and identity client, against the binary: sign-up, the
// mailed code, the working phase with its usage report, the profile, a refresh that rotates the
// tokens, a restart of the server that keeps the session, and a sign-out that ends it there.
TEST_F(DevServerTest, TheAccountStateSignsUpConfirmsRefreshesAndSignsOut) {
    // Kept by name because the test ends by checking that signing out removed this very file.
    const QString tokenFile = tokenFileUnder(home);
    AccountWiring wiring(server.baseURL(), tokenFile);
    wiring.install();
    // The state is one object for the whole process, so what is set here would outlive the test;
    // the fixture's TearDown puts it back.
    AuthState& state = AuthState::shared();
    state.setEmail(QStringLiteral("vera@example.ru"));
    state.setPassword(QStringLiteral("long-enough-1"));
    state.signUp(true, true);
    // signUp returns before its request is done, so the handle can be read only once the state is
    // no longer busy.
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    ASSERT_TRUE(state.verification().handle) << server.console().toStdString();

    const QString code = server.waitForCode(QStringLiteral("vera@example.ru"), QStringLiteral("sign-up"));
    ASSERT_EQ(code.size(), 6) << server.console().toStdString();
    state.setCodeInput(code);
    state.confirmCode();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::working(); }));
    // The phase and the usage report are waited for separately: reaching the working phase does
    // not by itself prove that the limits have arrived.
    ASSERT_TRUE(waitUntil([&] { return proto::Limits::shared().known(); }));

    const api::AuthMeResponseDTO profile = me(wiring);
    EXPECT_EQ(profile.email, QStringLiteral("vera@example.ru"));
    EXPECT_EQ(profile.emailVerified, true);
    EXPECT_TRUE(profile.id && !profile.id->isEmpty());

    // A missing token reads as an empty string. That is why the second one is also checked for
    // emptiness: a lost token would differ from the first and pass the inequality alone.
    const QString first = wiring.refreshTokens->loadRefreshToken().value_or(QString());
    api::test::await(wiring.auth.refresh());
    const QString second = wiring.refreshTokens->loadRefreshToken().value_or(QString());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    // The old token is presented through a second wiring with a token file of its own, so this
    // attempt cannot overwrite the tokens the main wiring still needs after the restart.
    AccountWiring stale(server.baseURL(), home.path() + QStringLiteral("/stale-token"));
    stale.refreshTokens->saveRefreshToken(first);
    const auto reused = api::test::apiFailure(stale.auth.refresh());
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->kind(), APIError::Case::unauthorized)
        << "a rotated refresh token must not open a session";

    // The port stays, so the application's address does too; the session lives in the data folder.
    const quint16 port = server.port();
    // The first process has to be gone before the next one starts, because a server refuses both a
    // port and a data folder that are in use.
    server.stop();
    DevServerProcess restarted(dataDirectory, {QStringLiteral("--port"), QString::number(port)});
    restarted.start();
    ASSERT_EQ(restarted.port(), port);
    EXPECT_EQ(me(wiring).email, QStringLiteral("vera@example.ru"));
    // An unchanged refresh token shows that the profile request was answered without a rotation in
    // between, so the access token issued before the restart was still accepted.
    EXPECT_EQ(wiring.refreshTokens->loadRefreshToken(), second) << "the access token should still be good";

    state.signOut();
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == AppPhase::signedOut(); }));
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    // The file is gone by now, but the test still holds the last valid token. Presenting it from
    // the other wiring tells a session ended on the server from one merely forgotten on this side.
    stale.refreshTokens->saveRefreshToken(second);
    const auto ended = api::test::apiFailure(stale.auth.refresh());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), APIError::Case::unauthorized)
        << "signing out must end the session on the server";
    // The output is read after the stop, when the server can print nothing more; neither the
    // password nor the live refresh token may appear in it.
    restarted.stop();
    EXPECT_FALSE(restarted.console().contains(QStringLiteral("long-enough-1")));
    EXPECT_FALSE(restarted.console().contains(second));
}

// Runs the task to its end and turns a thrown AuthFlowError into a value, so a test can look at
// its kind and details. Success gives nullopt, which callers must rule out before dereferencing.
// Exceptions of unrelated types pass through and fail the test, so a refusal expected as a plain
// API error goes through apiFailure instead.
template <typename T>
std::optional<api::AuthFlowError> flowFailure(QCoro::Task<T> task) {
    try {
        (void)api::test::await(std::move(task));
    } catch (const api::AuthFlowError& error) {
        return error;
    }
    return std::nullopt;
}

// The refusals a person meets at the sign-in screen, as the identity client translates them.
TEST_F(DevServerTest, SignInRefusalsAreTheServersOwn) {
    AccountWiring wiring(server.baseURL(), tokenFileUnder(home));
    const QString email = QStringLiteral("ivan@example.ru");
    const QString password = QStringLiteral("long-enough-2");
    const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));

    const auto wrongCode =
        flowFailure(wiring.auth.verifyEmail(accepted.verificationHandle, QStringLiteral("000000")));
    ASSERT_TRUE(wrongCode);
    EXPECT_EQ(wrongCode->kind(), api::AuthFlowError::Case::invalidVerification);

    // Registration has only just sent a code, so asking for another is refused with the time left
    // to wait. That time shrinks as the test runs, hence a range and not an exact figure.
    const auto resend = flowFailure(wiring.auth.resendVerification(accepted.verificationHandle));
    ASSERT_TRUE(resend);
    ASSERT_EQ(resend->kind(), api::AuthFlowError::Case::rateLimited);
    ASSERT_TRUE(resend->retryAfter());
    EXPECT_GT(*resend->retryAfter(), 0);
    EXPECT_LE(*resend->retryAfter(), 30);

    // Signing in to an unconfirmed account fails, yet it sends a fresh code, and the error carries
    // the handle that belongs to it.
    const auto unconfirmed = flowFailure(wiring.auth.login(email, password));
    ASSERT_TRUE(unconfirmed);
    ASSERT_EQ(unconfirmed->kind(), api::AuthFlowError::Case::emailVerificationRequired);
    const QString code = server.waitForCode(email, QStringLiteral("sign-in"));
    // The fresh code is tried with the registration's handle first. That attempt must fail without
    // using the code up, since the same code is then accepted with the newer handle.
    const auto earlier = flowFailure(wiring.auth.verifyEmail(accepted.verificationHandle, code));
    ASSERT_TRUE(earlier) << "a new code ends the earlier handle";
    api::test::await(wiring.auth.verifyEmail(unconfirmed->verificationHandle(), code));

    const auto taken = api::test::apiFailure(wiring.auth.registerAccount(email, password, true));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->statusCode(), 409);
    // An address with no account gets the same kind of refusal as a wrong password does below.
    const auto unknown =
        api::test::apiFailure(wiring.auth.login(QStringLiteral("nobody@example.ru"), password));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), APIError::Case::unauthorized);

    // attempt runs from 0 to 4, and each of these five tries must still get the plain refusal; the
    // login after the loop is the first that has to meet the limit.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto wrong =
            api::test::apiFailure(wiring.auth.login(email, QStringLiteral("not-the-password")));
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->kind(), APIError::Case::unauthorized);
    }
    // The password is right this time, so the refusal can come only from the limit and not from
    // the password check.
    const auto limited = flowFailure(wiring.auth.login(email, password));
    ASSERT_TRUE(limited) << "the right password after five wrong ones must wait too";
    ASSERT_EQ(limited->kind(), api::AuthFlowError::Case::rateLimited);
    ASSERT_TRUE(limited->retryAfter());
    EXPECT_GT(*limited->retryAfter(), 0);
    EXPECT_LE(*limited->retryAfter(), 600);
}

// The profile, the password and the deletion with its mailed code, through the client's own
// endpoints and the identity service, on an account made through the sign-up steps.
TEST_F(DevServerTest, ProfilePasswordAndDeletionThroughTheClient) {
    AccountWiring wiring(server.baseURL(), tokenFileUnder(home));
    const QString email = QStringLiteral("petr@example.ru");
    const auto accepted =
        api::test::await(wiring.auth.registerAccount(email, QStringLiteral("first-password"), true));
    // No login follows: the calls below need a signed-in client, so confirming the address must
    // itself leave the wiring with a session.
    api::test::await(wiring.auth.verifyEmail(accepted.verificationHandle,
                                             server.waitForCode(email, QStringLiteral("sign-up"))));
    const api::AuthEndpointPaths paths = api::AuthEndpointPaths::djangoIdentityDefaults();

    api::UpdateProfileRequestDTO profile;
    profile.name = QStringLiteral("Пётр");
    const api::AuthMeResponseDTO updated =
        api::test::await(wiring.client.send(api::AuthEndpoints::updateProfile(profile, paths)));
    EXPECT_EQ(updated.name, QStringLiteral("Пётр"));
    // Read back with a separate request, which shows that the name was stored and not just echoed
    // in the answer to the update.
    EXPECT_EQ(me(wiring).name, QStringLiteral("Пётр"));

    // A wrong current password is a 400 and not the 401 of a failed sign-in. The session stays
    // good, as the next call changes the password through the same client.
    const auto wrongCurrent = api::test::apiFailure(wiring.client.send(api::AuthEndpoints::changePassword(
        {QStringLiteral("not-it-at-all"), QStringLiteral("second-password")}, paths)));
    ASSERT_TRUE(wrongCurrent);
    EXPECT_EQ(wrongCurrent->statusCode(), 400);
    api::test::await(wiring.client.send(api::AuthEndpoints::changePassword(
        {QStringLiteral("first-password"), QStringLiteral("second-password")}, paths)));
    // The old password is tried as well, because a successful login with the new one would not
    // show that the old one stopped working.
    ASSERT_TRUE(api::test::apiFailure(wiring.auth.login(email, QStringLiteral("first-password"))));
    api::test::await(wiring.auth.login(email, QStringLiteral("second-password")));

    const QDateTime purge = api::test::await(
        wiring.auth.requestAccountDeletion(QStringLiteral("second-password"), wiring.client));
    EXPECT_GT(purge, QDateTime::currentDateTimeUtc().addDays(29));
    // While the deletion is pending a correct login is refused, and the error must name the same
    // moment that the request returned.
    const auto pending = flowFailure(wiring.auth.login(email, QStringLiteral("second-password")));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind(), api::AuthFlowError::Case::accountDeletionPending);
    EXPECT_EQ(pending->purgeAfter(), purge);
    // Cancelling takes the address, the password and a code, since signing in is not possible at
    // this point; the login after it proves that the account is usable again.
    api::test::await(
        wiring.auth.cancelAccountDeletion(email, QStringLiteral("second-password"),
                                          server.waitForCode(email, QStringLiteral("deletion-cancel"))));
    api::test::await(wiring.auth.login(email, QStringLiteral("second-password")));
}

// A 440 Hz sine at amplitude 0.3, with seconds times sampleRate samples, any fraction dropped. The
// phase is worked out from the index in double each time, so no rounding error builds up: at i
// equal to sampleRate it has gone through exactly 440 cycles.
std::vector<float> tone(double seconds) {
    std::vector<float> samples(std::size_t(seconds * whisper::WhisperRecognizer::sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / whisper::WhisperRecognizer::sampleRate));
    return samples;
}

// The address `make run` puts in the defaults, the application's approved model, its downloader
// with the checksums, its installer and the engine: the mirror's archives are what they expect.
TEST_F(DevServerTest, TheWhisperModelDownloadsFromTheMirrorAndLoads) {
    // Has to be written before approvedBatch builds the configuration, which picks the address up;
    // the check on mirrorManifestURL below fails if the order is turned round.
    UserDefaults::standard()->setValue(
        QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
        server.whisperManifestURL().toString());
    whisper::WhisperLocalTranscriber transcriber(
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))));
    ASSERT_EQ(transcriber.configuration().mirrorManifestURL, server.whisperManifestURL());
    runTask(transcriber.prepare());

    const auto recognizer = transcriber.recognizer();
    ASSERT_TRUE(recognizer);
    // A tone has no words to compare, so the test asks only that the loaded model yields tokens,
    // not which ones.
    const whisper::RecognizerOutput output = recognizer->decode(tone(3.0));
    EXPECT_FALSE(output.tokens.empty());
    EXPECT_TRUE(QFileInfo::exists(transcriber.configuration().tokenizerDirectoryPath + "/tokenizer.json"));
    // The request in the server's own log shows that the archive really was fetched from this
    // process.
    const QString console = server.console();
    EXPECT_TRUE(console.contains(QStringLiteral("GET /models/v2/whisper-large-v3-turbo/model.zip 200")))
        << console.toStdString();
}

// A file that cannot be opened reads as empty, just like an empty one, so whether a file exists
// has to be checked separately.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The speaker engines' installers take their models from the mirror with the digests checked:
// the diarization pair into one folder, the voice-print model into another; they are the
// development models that tell voices apart.
TEST_F(DevServerTest, TheSpeakerModelsInstallFromTheMirror) {
    // Each installer looks up its manifest address under its own key, so both are set before
    // either install runs.
    for (const auto& [key, model] :
         {std::pair{meetings::PyannoteMirror::manifestOverrideKey, meetings::PyannoteMirror::model},
          std::pair{proto::VoiceModelMirror::manifestOverrideKey, proto::VoiceModelMirror::model}})
        UserDefaults::standard()->setValue(
            QLatin1String(key),
            server.url(QStringLiteral("/models/v2/%1/manifest.json").arg(QLatin1String(model))).toString());
    const QString fixtures = sourceDirectory() + QStringLiteral("/tests/fixtures/models/speaker-features/");

    // The two installs get separate folders because each of them writes a file named
    // embedding.onnx.
    const QString diarization = home.path() + QStringLiteral("/diarization");
    EXPECT_EQ(runTask(meetings::PyannoteMirror::install(
                  diarization, mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)), {})),
              diarization);
    EXPECT_EQ(meetings::PyannoteMirror::missingArtifact(diarization), std::nullopt);
    // Compared byte for byte with the fixtures in the source tree, so the packing, the download
    // and the unpacking are covered together.
    for (const QString name : {QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")})
        EXPECT_EQ(contentsOf(diarization + QLatin1Char('/') + name), contentsOf(fixtures + name))
            << name.toStdString();

    const QString voices = home.path() + QStringLiteral("/voices");
    runTask(proto::VoiceModelMirror::install(
        voices, mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)), {}));
    EXPECT_EQ(proto::VoiceModelMirror::missingFile(voices), std::nullopt);
    EXPECT_EQ(contentsOf(voices + QStringLiteral("/embedding.onnx")),
              contentsOf(fixtures + "embedding.onnx"));
}

// A folder of real models, as SORVEL_DEV_MODELS names it: served in place of the test models
// when it holds a whole Whisper model, named with what is missing when it does not.
TEST(DevServerModelsTest, AModelsFolderIsServedOrRefusedSayingWhatIsMissing) {
    TestHome home;
    const QString models = home.path() + QStringLiteral("/models");
    QDir().mkpath(models + QStringLiteral("/whisper"));
    const QString fixtures = sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper-int8/");
    // tokenizer.json is left out on purpose: the first start must fail and name it, and adding
    // that one file later makes the folder complete.
    for (const char* name : {"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt"})
        ASSERT_TRUE(QFile::copy(fixtures + QLatin1String(name),
                                models + QStringLiteral("/whisper/") + QLatin1String(name)));

    // Port 0 asks for any free port, so only the models folder can be at fault. The data folder is
    // the one the second start uses, so a refused start must not leave it locked.
    const FailedStart incomplete =
        runExpectingFailure({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                             home.path() + QStringLiteral("/data"), QStringLiteral("--models"), models});
    // A taken port or data folder also ends with exit code 2, so the message is checked to tell
    // the reasons apart.
    EXPECT_EQ(incomplete.exitCode, 2);
    EXPECT_TRUE(incomplete.errorOutput.contains(QStringLiteral("holds no Whisper model")) &&
                incomplete.errorOutput.contains(QStringLiteral("tokenizer.json")))
        << incomplete.errorOutput.toStdString();

    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("tokenizer.json"),
                            models + QStringLiteral("/whisper/tokenizer.json")));
    DevServerProcess server(home.path() + QStringLiteral("/data"), {QStringLiteral("--models"), models});
    server.start();
    // Printed after the line start() waits for.
    EXPECT_TRUE(waitUntil([&] {
        return server.console().contains(QStringLiteral("whisper-large-v3-turbo from ") + models +
                                         QStringLiteral("/whisper"));
    })) << server.console().toStdString();
    // Declared before the reply so that it is destroyed after it; the replies it returns are the
    // caller's to delete, hence the unique_ptr.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.whisperManifestURL())));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const mirror::ModelManifest manifest = mirror::ModelManifest::decode(reply->readAll());
    const auto files = manifest.files(QStringLiteral("linux-x64"), QStringLiteral("whisper-large-v3-turbo"));
    // Stops the test before files[0] is read from a list of another length.
    ASSERT_EQ(files.size(), 2u);
    reply.reset(network.get(QNetworkRequest(files[0].url)));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const QByteArray archive = reply->readAll();
    EXPECT_EQ(archive.size(), files[0].size());
    EXPECT_EQ(doubles::sha256Hex(archive), files[0].sha256());
    // A zip archive stores its entry names uncompressed, so they can be searched for in the raw
    // bytes. The next search cannot match this entry by accident: in "encoder.int8.onnx" the text
    // after "encoder." is "int8", not "onnx".
    EXPECT_TRUE(archive.contains("openai_whisper-fixture/encoder.int8.onnx"));
    EXPECT_FALSE(archive.contains("encoder.onnx")) << "only what the folder holds";
}

// Raw bytes on a socket, so requests no client would send can be made; gives the status and the
// body of the answer.
std::pair<int, QByteArray> exchange(quint16 port, const QByteArray& request) {
    // Uses the socket's blocking waits, so no event loop is needed. A status of -1 means that no
    // connection was made or that no complete head arrived.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return {-1, {}};
    socket.write(request);
    QByteArray answer;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    // A wait fails on a timeout or when the server closes; the second condition still takes in
    // bytes that are already buffered.
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0) {
        answer += socket.readAll();
        // Searched for in everything received so far, because the blank line that ends the head
        // may be split between two reads.
        headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0) continue;
        const qsizetype at = answer.toLower().indexOf("content-length:");
        // Header names may come in any case, and lowering them keeps the positions. The bound
        // keeps out a body that mentions the name. The name with its colon is 15 characters: for
        // "Content-Length: 27" at 40 the line ends at 58, so 58 - 40 - 15 = 3 characters, " 27",
        // are cut out and trimmed.
        if (at >= 0 && at < headEnd)
            length = answer.mid(at + 15, answer.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // Stops as soon as the body is whole, without waiting for the server to close: with the
        // head ending at 60 and a length of 27, that is at 60 + 4 + 27 = 91 bytes.
        if (length >= 0 && answer.size() >= headEnd + 4 + length) break;
    }
    if (headEnd < 0) return {-1, answer};
    // In "HTTP/1.1 404" the status begins after nine characters. Without a Content-Length, length
    // is still -1, and mid then returns everything after the head.
    return {answer.mid(9, 3).toInt(), answer.mid(headEnd + 4, length)};
}

// extra is placed straight before Content-Length, so it must be empty or made of whole header
// lines, each with its own line ending.
QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Bad input never takes the server down: each gets its status and a JSON refusal.
TEST_F(DevServerTest, BadRequestsGetTheirStatusesAndTheServerGoesOn) {
    const QByteArray manifest = "/models/v2/whisper-large-v3-turbo/manifest.json";
    // Some requests announce far more than they send. The over-long body declares 100000000 bytes
    // and carries one, so its 413 has to come from the header alone. The chunk size
    // 7fffffffffffffff is the largest signed 64-bit number, which adding anything would overflow,
    // so it must be refused on its size line.
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"malformed JSON", post("/v4/api/auth/login", "{\"email\": "), 400},
        {"a body that is no object", post("/v4/api/auth/register", "[1, 2]"), 400},
        {"a missing field", post("/v4/api/auth/login", R"({"email":"a@b.ru"})"), 400},
        {"a field of the wrong type", post("/v4/api/auth/login", R"({"email":5,"password":"x"})"), 400},
        {"privacy not accepted",
         post("/v4/api/auth/register",
              R"({"email":"a@b.ru","password":"long-password","accept_privacy":false})"),
         400},
        {"a short password",
         post("/v4/api/auth/register", R"({"email":"a@b.ru","password":"short","accept_privacy":true})"),
         400},
        {"the wrong method", "GET /v4/api/auth/login HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"the wrong method on the mirror", post(manifest, "{}"), 405},
        {"an unknown identity path", post("/v4/api/auth/unknown", "{}"), 404},
        {"an unknown path", "GET /nothing/here HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"an unknown model", "GET /models/v2/nothing/manifest.json HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"usage without a token", "GET /v4/api/limits HTTP/1.1\r\nHost: x\r\n\r\n", 401},
        {"a bearer endpoint with a made-up token",
         "GET /v4/api/auth/me HTTP/1.1\r\nAuthorization: Bearer made-up\r\n\r\n", 401},
        {"refresh with an unknown token",
         post("/v4/api/auth/refresh", "", "X-Sorvel-Refresh-Token: made-up\r\n"), 401},
        {"an over-long body", "POST /v4/api/auth/login HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n{", 413},
        {"a bad Content-Length", "POST /v4/api/auth/login HTTP/1.1\r\nContent-Length: lots\r\n\r\n", 400},
        {"a broken chunked body",
         "POST /v4/api/auth/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", 400},
        {"a chunk past any limit",
         "POST /v4/api/auth/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n{", 413},
        {"a garbled request line", "HELLO\r\n\r\n", 400},
        {"a header past the limit", "GET / HTTP/1.1\r\nX-Long: " + QByteArray(40000, 'a') + "\r\n\r\n", 431},
    };
    for (const auto& item : cases) {
        // Every case opens its own connection, so a broken request cannot leave bytes behind for
        // the next one.
        const auto [status, body] = exchange(server.port(), item.request);
        EXPECT_EQ(status, item.status) << item.what;
        // With exceptions turned off, a body that is not JSON gives a discarded value. It is no
        // object, so the check below fails and prints the body instead of the test being cut
        // short.
        const auto parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
        EXPECT_TRUE(parsed.is_object() && parsed.contains("detail"))
            << item.what << ": " << body.toStdString();
    }
    EXPECT_TRUE(server.isRunning());
    // A running process is not enough: an ordinary request must still be answered after all the
    // bad ones.
    EXPECT_EQ(exchange(server.port(), "GET " + manifest + " HTTP/1.1\r\nHost: x\r\n\r\n").first, 200);
}

// The local addresses the kernel has listening sockets on for the port ("0100007F" is 127.0.0.1).
QStringList listeningAddresses(quint16 port) {
    QStringList addresses;
    // Written as the kernel's table has it, four upper-case hex digits: 8080 becomes 1F90 and 80
    // becomes 0050.
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        // The IPv6 table may be absent on a system without IPv6, which simply adds no addresses.
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // simplified drops the leading spaces and joins the repeated ones, so the local
            // address is always field 1 and the state field 3.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // 0A is the listening state. The heading row has "st" in that place and is skipped
            // with the connected sockets; the empty piece after the last newline has too few
            // fields.
            if (fields.size() < 4 || fields[3] != "0A") continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && QString::fromLatin1(local[1]) == portHex)
                addresses.append(QString::fromLatin1(local[0]));
        }
    }
    return addresses;
}

// Fault mended: a settings file cut short stopped the server with «is not a settings file; it was
// left alone», and `make run` with it. The file is read as the application reads it: the damaged
// one set aside, every whole value carried over beside the mirror's addresses, and where the copy
// lies left for the application to tell.
TEST(DevServerDefaultsTest, ACutSettingsFileIsCarriedOverAndTheServerStarts) {
    TestHome home;
    const QString path = home.path() + QStringLiteral("/profile/settings.json");
    // The map is ordered by key, which puts widget.form last, so cutting the end damages that
    // entry and leaves the two before it whole.
    const QSettings::SettingsMap whole{{QStringLiteral("sorvel.proto.consent.journal"), 1},
                                       {QStringLiteral("sorvel.proto.theme"), QStringLiteral("Зелёный")},
                                       {QStringLiteral("sorvel.proto.widget.form"), QStringLiteral("У выреза")}};
    const QByteArray bytes = UserDefaults::encode(whole);
    // "widget.form" is 11 bytes, so 20 from its start leaves 9 bytes for the quote, the colon and
    // the value. The value alone needs at least 15 bytes in UTF-8, so it is always cut short.
    const QByteArray cut = bytes.left(bytes.indexOf("widget.form") + 20);
    QDir().mkpath(QFileInfo(path).path());
    {
        // The inner scope closes the file, so all its bytes are on disk before the server opens
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(cut), cut.size());
    }

    DevServerProcess server(home.path() + QStringLiteral("/data"), {QStringLiteral("--app-defaults"), path});
    ASSERT_NO_THROW(server.start());
    QSettings::SettingsMap read;
    ASSERT_TRUE(UserDefaults::decode(contentsOf(path), read)) << contentsOf(path).toStdString();
    EXPECT_EQ(read.value(QStringLiteral("sorvel.proto.consent.journal")), QVariant(1));
    EXPECT_EQ(read.value(QStringLiteral("sorvel.proto.theme")), QVariant(QStringLiteral("Зелёный")));
    // The value that was cut must be dropped altogether, not carried over as a fragment.
    EXPECT_FALSE(read.contains(QStringLiteral("sorvel.proto.widget.form")));
    EXPECT_EQ(read.value(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey)),
              QVariant(server.whisperManifestURL().toString()));
    // Only the beginning of the copy's name is fixed here; its full path is taken from the
    // settings, which is also how the application learns of it.
    const QString copy = read.value(QLatin1String(UserDefaults::setAsideKey)).toString();
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("settings.broken-"))) << copy.toStdString();
    // The copy must hold the damaged bytes exactly as they were found, not a repaired form.
    EXPECT_EQ(contentsOf(copy), cut);
}

TEST_F(DevServerTest, ItListensOnLoopbackOnlyAndATakenPortOrFolderStopsIt) {
    // The whole list is compared, so a further listening socket on this port, on all interfaces or
    // on IPv6, would make it longer and fail the check.
    EXPECT_EQ(listeningAddresses(server.port()), QStringList{QStringLiteral("0100007F")});
    // Each failing start clashes in one thing only: first the port is taken and the folder is new,
    // then the port is free and the folder belongs to the running server. The message can
    // therefore be tied to its cause.
    const QString otherData = home.path() + QStringLiteral("/other");
    const FailedStart port = runExpectingFailure(
        {QStringLiteral("--port"), QString::number(server.port()), QStringLiteral("--data"), otherData});
    EXPECT_EQ(port.exitCode, 2);
    EXPECT_TRUE(port.errorOutput.contains(QStringLiteral("port %1 on 127.0.0.1 is taken").arg(server.port())))
        << port.errorOutput.toStdString();
    const FailedStart folder = runExpectingFailure(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDirectory});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.errorOutput.contains(QStringLiteral("is in use by another server")))
        << folder.errorOutput.toStdString();
}

} // namespace
} // namespace sorvel::test
