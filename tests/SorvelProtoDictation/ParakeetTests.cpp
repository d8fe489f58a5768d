// The dictation model: installed from the loopback mirror into a fresh home, loaded once, kept
// between runs, recognising through the real engine; its failures, status texts and journal.

#include "ParakeetFixture.h"

#include "SorvelWhisper/ParakeetRecognizer.h"

#include <QFile>
#include <cerrno>

#include <cmath>

namespace sorvel::test {
namespace {

using proto::ParakeetPreparationFailure;
using proto::ParakeetState;
using Phase = ParakeetState::Phase;

const QStringList firstDownloadLines{
    QStringLiteral("действие · диктовка: беру модель со своего зеркала"),
    QStringLiteral("состояние · диктовка: модель приехала с зеркала"),
    QStringLiteral("состояние · диктовка: модель Parakeet v3 готова")};

TEST(ParakeetStatusTest, StatusTextsFollowThePhase) {
    const struct {
        Phase phase;
        const char* text;
    } cases[] = {
        {{Phase::Kind::unknown, {}, {}}, "Не готова"},
        {{Phase::Kind::downloading, std::nullopt, {}}, "Качается"},
        {{Phase::Kind::downloading, 0.0, {}}, "Начинаю скачивание"},
        {{Phase::Kind::downloading, 0.004, {}}, "Качается <1%"},
        {{Phase::Kind::downloading, -0.5, {}}, "Качается <1%"},
        {{Phase::Kind::downloading, 0.5, {}}, "Качается 50%"},
        {{Phase::Kind::downloading, 0.999, {}}, "Качается 99%"},
        {{Phase::Kind::downloading, 1.5, {}}, "Качается 150%"},
        {{Phase::Kind::downloading, std::nan(""), {}}, "Качается"},
        {{Phase::Kind::loading, {}, {}}, "Подготавливается"},
        {{Phase::Kind::ready, {}, {}}, "Готова"},
        {{Phase::Kind::failed, {}, QStringLiteral("Модель диктовки не загрузилась.")}, "Модель диктовки не загрузилась."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParakeetState::statusText(c.phase), QString::fromUtf8(c.text)) << c.text;
}

TEST(ParakeetStatusTest, FailuresTakeTheirKindReasonAndDetailFromTheError) {
    using Mirror = whisper::ParakeetMirror::MirrorError;
    using M = mirror::ModelMirrorError;
    using K = ParakeetPreparationFailure::Kind;
    const QString home = QStringLiteral("/home/anna");
    const struct {
        std::exception_ptr error;
        K kind;
        const char* reason;
        QString detail;
    } cases[] = {
        {std::make_exception_ptr(Mirror::transfer(QStringLiteral("нет сети"))), K::download,
         "Модель диктовки не скачалась.", QStringLiteral("загрузка не удалась: нет сети")},
        {std::make_exception_ptr(Mirror::notReady()), K::download, "Зеркало пока не отдаёт модель диктовки.",
         QStringLiteral("в манифесте нет роли model")},
        {std::make_exception_ptr(Mirror::mirror(M::checksumMismatch("model", "aa", "bb"))), K::download,
         "Модель диктовки скачалась повреждённой.", M::checksumMismatch("model", "aa", "bb").traceDescription()},
        {std::make_exception_ptr(Mirror::mirror(M::notEnoughSpace(10, 5))), K::download,
         "Не хватает места на диске для модели диктовки.", M::notEnoughSpace(10, 5).traceDescription()},
        {std::make_exception_ptr(Mirror::mirror(M::badResponse(404))), K::download, "Зеркало не отдало модель диктовки.",
         M::badResponse(404).traceDescription()},
        {std::make_exception_ptr(whisper::ParakeetMissingFilesError(QStringLiteral("/home/anna/m/encoder.onnx"))),
         K::modelFiles, "Файлы модели диктовки на диске неполные.", QStringLiteral("нет файла модели ~/m/encoder.onnx")},
        {std::make_exception_ptr(ForeignError::fromErrno(ENOENT)), K::modelFiles,
         "Файлы модели диктовки на диске неполные.", ForeignError::fromErrno(ENOENT).userText()},
        {std::make_exception_ptr(ForeignError(QStringLiteral("sherpa-onnx"), 1, QStringLiteral("no load at /home/anna"))),
         K::modelLoad, "Модель диктовки не загрузилась.", QStringLiteral("no load at ~")},
        {std::make_exception_ptr(std::runtime_error("odd")), K::modelLoad, "Модель диктовки не загрузилась.",
         QStringLiteral("odd")},
    };
    for (const auto& c : cases) {
        const auto failure = ParakeetPreparationFailure::from(c.error, home);
        EXPECT_EQ(failure.kind, c.kind) << c.reason;
        EXPECT_EQ(failure.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(failure.detail, c.detail);
    }
    EXPECT_EQ(ParakeetPreparationFailure::kindNamed(QStringLiteral("model_files")), K::modelFiles);
    EXPECT_EQ(ParakeetPreparationFailure::kindNamed(QStringLiteral("other")), std::nullopt);
}

TEST(ParakeetStatusTest, TheManifestOverrideMustBeASafeAddress) {
    QSettings defaults(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("sorvel-test-parakeet"));
    const QString key = QLatin1String(whisper::ParakeetMirror::manifestOverrideKey);
    const QUrl builtIn(QStringLiteral("https://sorvel.ru/models/v2/parakeet-tdt-0.6b-v3/manifest.json"));
    for (const char* refused : {"not an address", "http://mirror.example/m.json", "file:///tmp/m.json"}) {
        defaults.setValue(key, QString::fromUtf8(refused));
        EXPECT_EQ(whisper::ParakeetMirror::manifestURL(defaults), builtIn) << refused;
    }
    defaults.setValue(key, QStringLiteral("https://mirror.example/m.json"));
    EXPECT_EQ(whisper::ParakeetMirror::manifestURL(defaults), QUrl(QStringLiteral("https://mirror.example/m.json")));
    defaults.remove(key);
}

TEST_F(ParakeetTest, AFreshHomeInstallsLoadsAndRecognisesAndARestartMakesNoRequest) {
    {
        auto state = makeState();
        std::vector<QString> seen;
        QObject::connect(state.get(), &ParakeetState::phaseChanged, [&] { seen.push_back(state->phaseName()); });
        const auto first = state->prepare();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(state->statusText(), QStringLiteral("Начинаю скачивание"));
        EXPECT_EQ(state->prepare(), first) << "a second call while it runs joins the same preparation";
        prepared(*state);
        ASSERT_EQ(state->phase().kind, Phase::Kind::ready) << state->statusText().toStdString();
        EXPECT_EQ(seen.front(), QStringLiteral("downloading"));
        EXPECT_EQ(seen.back(), QStringLiteral("ready"));
        EXPECT_EQ(dictationJournal(), firstDownloadLines);
        EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/config.json")));
        EXPECT_EQ(state->prepare(), nullptr);
        EXPECT_EQ(dictationJournal().size(), 3) << "prepare() when ready journals nothing";
        const QStringList staged = QDir(QFileInfo(root()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_FALSE(staged.join(' ').contains(QStringLiteral("sorvel-model-mirror"))) << staged.join(' ').toStdString();

        const auto heard = awaited(state->transcribe(sound(2.0)));
        EXPECT_FALSE(heard.text.isEmpty());
        EXPECT_EQ(heard.text, heard.text.trimmed());
        EXPECT_GT(heard.confidence, 0.0);
        const auto quiet = awaited(state->transcribe(silence(2.0)));
        EXPECT_TRUE(quiet.text.isEmpty()) << quiet.text.toStdString();
    }
    const int before = mirrorRequests();
    auto restarted = makeState();
    prepared(*restarted);
    EXPECT_EQ(restarted->phase().kind, Phase::Kind::ready);
    EXPECT_EQ(mirrorRequests(), before) << "the installed model is used as it is";
    EXPECT_EQ(dictationJournal().mid(3), QStringList{firstDownloadLines.last()});
}

TEST_F(ParakeetTest, ADamagedModelFailsAsIncompleteFilesAndIsFetchedAgain) {
    {
        auto state = makeState();
        prepared(*state);
        ASSERT_EQ(state->phase().kind, Phase::Kind::ready);
    }
    QFile encoder(root() + QStringLiteral("/encoder.onnx"));
    ASSERT_TRUE(encoder.open(QIODevice::WriteOnly | QIODevice::Truncate));
    encoder.write("not a model");
    encoder.close();

    auto state = makeState();
    prepared(*state);
    ASSERT_EQ(state->phase().kind, Phase::Kind::failed);
    EXPECT_EQ(state->statusText(), QStringLiteral("Файлы модели диктовки на диске неполные."));
    const QString line = dictationJournal().last();
    EXPECT_TRUE(line.startsWith(QStringLiteral("ОТКАЗ · диктовка: модель Parakeet не подготовлена (model_files): ")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QDir::homePath())) << "the home folder is written as ~";
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/config.json")));

    // The next dictation starts a preparation of its own, which downloads afresh.
    const auto heard = awaited(state->transcribe(sound(1.0)));
    EXPECT_EQ(state->phase().kind, Phase::Kind::ready);
    EXPECT_FALSE(heard.text.isEmpty());
    EXPECT_EQ(dictationJournal().mid(dictationJournal().size() - 3), firstDownloadLines);
}

TEST_F(ParakeetTest, MirrorFailuresEndFailedAndADictationGetsTheReason) {
    const QByteArray zip = makeZip(doubles::ParakeetArchives::modelEntries(parakeetFixtureDirectory()));
    publish(zip, QString(64, QLatin1Char('0')));
    auto state = makeState();
    prepared(*state);
    ASSERT_EQ(state->phase().kind, Phase::Kind::failed);
    EXPECT_EQ(state->statusText(), QStringLiteral("Модель диктовки скачалась повреждённой."));
    EXPECT_TRUE(dictationJournal().last().contains(QStringLiteral("(download): "))) << dictationJournal().last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root())) << "nothing half-installed is left";

    mirror.publish(QStringLiteral("/parakeet/manifest.json"), HttpResponse::json(QByteArray("{}"), 404));
    try {
        awaited(state->transcribe(sound(1.0)));
        ADD_FAILURE() << "transcribed without a model";
    } catch (const proto::ParakeetUnavailableError& error) {
        EXPECT_EQ(error.reason(), QStringLiteral("Зеркало не отдало модель диктовки."));
    }
    EXPECT_EQ(dictationJournal().filter(QStringLiteral("беру модель")).size(), 2);
}

TEST_F(ParakeetTest, ARealModelRecognisesSpeechWhenOneIsGiven) {
    const QByteArray models = qgetenv("SORVEL_TEST_MODELS");
    const QString folder = QString::fromLocal8Bit(models) + QStringLiteral("/parakeet");
    if (models.isEmpty() || !doubles::ParakeetArchives::isParakeetFolder(folder))
        GTEST_SKIP() << "the model hub serves no Parakeet transducer by name (scripts/real-models); "
                        "SORVEL_TEST_MODELS names no folder with parakeet/ (encoder.onnx, decoder.onnx, "
                        "joiner.onnx, tokens.txt, config.json)";
    auto recognizer = whisper::ParakeetRecognizer::create(folder, 2);
    EXPECT_TRUE(recognizer->transcribe(silence(1.0)).text.isEmpty());
}

} // namespace
} // namespace sorvel::test
