/*
 * Publishes a test voice on a mirror, installs it through TTSMirror into a folder under the test's
 * home, and looks at what is left on the disk after a success, a failure, a second install and a
 * move from the earlier place. The fixture's paths all derive from that home, and a test has to
 * publish before it installs. Success is judged by missingFile() finding no gap and by the
 * folder's neighbours, failure by the kind and texts of the error. The last test damages an
 * installed voice and expects the engine's loader to refuse it with an exception.
 */
#include "SpeakerFixture.h"
#include "VoiceFixture.h"

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelSpeech/PiperVoiceCheck.h"
#include "SorvelSpeech/PiperVoiceEngine.h"
#include "SorvelSpeech/TTSMirror.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::speech;
using sorvel::test::readFile;
using sorvel::test::VoiceMirror;
using MirrorError = TTSMirror::MirrorError;

// Makes the missing parent folders and replaces a file that is there. A failed open marks the test
// as failed but leaves only this function; the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class VoiceDelivery : public sorvel::test::HomeTest {
protected:
    VoiceMirror mirror;
    QString base = home.path() + "/Documents/huggingface";
    // Built from base, which is built from home, so the order of these declarations matters:
    // members are initialised from top to bottom.
    QString repository = TTSMirror::repositoryFolder(sorvel::test::voiceConfiguration(base));

    // Runs the whole install before returning; its error comes out here as an exception, which
    // failedInstall() relies on.
    void install() {
        sorvel::test::runTask(TTSMirror::install(repository, base,
                                                 sorvel::mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)),
                                                 [](std::optional<double>) {}));
    }
    // Catches only a MirrorError; an exception of another type goes through and fails the test.
    // When the install succeeds, the failure is recorded first and the returned notReady is a mere
    // filler, so the test fails even where notReady is the expected kind.
    MirrorError failedInstall() {
        try {
            install();
        } catch (const MirrorError& error) {
            return error;
        }
        ADD_FAILURE() << "the install went through";
        return MirrorError::notReady();
    }
    // Nothing but the install and its lock file lies beside it: no staging folder is left.
    QStringList besideTheInstall() const {
        // Hidden is needed for the lock file, whose name starts with a dot. Sorting by name keeps
        // the comparison with leftAfterInstall() independent of the file system's order.
        return QDir(QFileInfo(repository).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // In the order the listing gives: for a folder named "voice" it is ".voice.lock", then
    // "voice".
    QStringList leftAfterInstall() const {
        return {"." + QFileInfo(repository).fileName() + ".lock", QFileInfo(repository).fileName()};
    }
};

TEST_F(VoiceDelivery, InstallsTheVoiceWhereTheEngineLoadsIt) {
    mirror.publish();
    std::vector<std::optional<double>> progress;
    sorvel::test::runTask(TTSMirror::install(repository, base,
                                             sorvel::mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)),
                                             [&](std::optional<double> p) { progress.push_back(p); }));
    EXPECT_EQ(TTSMirror::missingFile(repository), std::nullopt);
    EXPECT_TRUE(TTSMirror::isOnDisk(sorvel::test::voiceConfiguration(base)));
    EXPECT_EQ(readFile(repository + "/model.onnx"), readFile(sorvel::test::voiceFixtureDirectory() + "/model.onnx"));
    EXPECT_TRUE(QFileInfo(repository + "/espeak-ng-data/lang/zle/ru").isFile());
    // The check looks into the files' contents, where missingFile() names only absent ones;
    // nullopt means there is nothing to object to.
    EXPECT_EQ(PiperVoiceCheck::check(TTSMirror::libraryConfig(repository)), std::nullopt);
    EXPECT_EQ(besideTheInstall(), leftAfterInstall());
    ASSERT_FALSE(progress.empty());
    // The last report has to be the full 1.0, or a progress bar fed by it would stop short of the
    // end.
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(VoiceDelivery, FailuresLeaveTheEarlierInstallAndNoStaging) {
    mirror.publish();
    install();
    // Kept from the good install, to be compared after each failed one.
    const QByteArray installedTokens = readFile(repository + "/tokens.txt");
    struct Case {
        const char* name;
        std::function<void()> publish;
        MirrorError::Case kind;
        // The error's text for the journal; left empty where only the kind and the user's text are
        // compared, as for the broken archive.
        QString journal;
        QString user;
    };
    // A nullopt in an archive's replacements leaves that file out. Without ru_dict the whole of
    // espeak-ng-data counts as absent, so the journal names the folder and not the file. The
    // lambdas run later, one per round of the loop.
    const Case cases[] = {
        {"only the model role", [&] { mirror.publish(mirror.modelArchive(), std::nullopt); }, MirrorError::Case::notReady,
         "в манифесте нет ролей model и tokenizer", "Зеркало пока не отдаёт голосовую модель."},
        {"no tokens.txt", [&] { mirror.publish(mirror.modelArchive({{"tokens.txt", std::nullopt}}), mirror.tokenizerArchive()); },
         MirrorError::Case::incompleteModel, "в архиве нет компонента tokens.txt нужного варианта",
         "Голосовая модель приехала не целиком."},
        {"no Russian dictionary",
         [&] { mirror.publish(mirror.modelArchive(), mirror.tokenizerArchive({{"ru_dict", std::nullopt}})); },
         MirrorError::Case::incompleteTokenizer, "в архиве нет espeak-ng-data", "Голосовая модель приехала не целиком."},
        {"a broken archive", [&] { mirror.publish(QByteArray("PK\x03\x04 not a zip at all"), mirror.tokenizerArchive()); },
         MirrorError::Case::mirror, {}, "Голосовая модель скачалась повреждённой."},
    };
    // The rounds share the one install made above, so a failure that harmed it would show in its
    // own round and in those after it.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.publish();
        const MirrorError error = failedInstall();
        EXPECT_EQ(error.kind(), each.kind);
        if (!each.journal.isEmpty()) {
            EXPECT_EQ(error.traceDescription(), each.journal);
        }
        EXPECT_EQ(error.userText(), each.user);
        EXPECT_EQ(readFile(repository + "/tokens.txt"), installedTokens);
        EXPECT_EQ(TTSMirror::missingFile(repository), std::nullopt);
        EXPECT_EQ(besideTheInstall(), leftAfterInstall());
    }
}

TEST_F(VoiceDelivery, ASecondInstallReplacesTheWholeFolder) {
    mirror.publish();
    install();
    // A file the archives do not hold: it would survive an install that merely wrote over the old
    // folder.
    writeFile(repository + "/left-over.txt", "from the old install");
    // One line more than the fixture's table, so that the second install can be told from the
    // first by its contents.
    const QByteArray tokens = readFile(sorvel::test::voiceFixtureDirectory() + "/tokens.txt") + "ё 154\n";
    mirror.publish(mirror.modelArchive({{"tokens.txt", tokens}}), mirror.tokenizerArchive());
    install();
    EXPECT_EQ(readFile(repository + "/tokens.txt"), tokens);
    EXPECT_FALSE(QFileInfo::exists(repository + "/left-over.txt"));
    EXPECT_EQ(TTSMirror::missingFile(repository), std::nullopt);
    EXPECT_EQ(besideTheInstall(), leftAfterInstall());
}

// The voice goes into the data folder's models; one an earlier build put into the documents
// folder is moved there, and the folders its download made in the documents go with it.
TEST_F(VoiceDelivery, TheVoiceLivesInTheDataFolderAndAnEarlierOneInTheDocumentsIsMovedThere) {
    SpeechRuntimeConfiguration standard = sorvel::test::voiceConfiguration(home.path());
    // Without a download base the voice goes to the data folder. With one given, that folder is
    // used and there is no earlier place to look in, as the nullopt below shows.
    standard.downloadBase = std::nullopt;
    const QString target = TTSMirror::repositoryFolder(standard);
    EXPECT_EQ(target, home.dataHome() + "/Sorvel/Models/" + standard.modelRepo);
    const QString documents = home.path() + "/Documents";
    const QString earlier = documents + "/huggingface/models/" + standard.modelRepo;
    ASSERT_EQ(TTSMirror::earlierRepositoryFolder(standard), earlier);
    EXPECT_EQ(TTSMirror::earlierRepositoryFolder(sorvel::test::voiceConfiguration(base)), std::nullopt);

    // The first two flags set the scene: whether the voice in the documents has all its files, and
    // whether the data folder holds one already. The third is the expected answer of
    // adoptEarlierInstall().
    struct Case {
        const char* name;
        bool complete;
        bool alreadyThere;
        bool moved;
    };
    for (const Case& c : {Case{"an incomplete voice stays", false, false, false},
                          Case{"one already in place wins", true, true, false},
                          Case{"a complete voice moves", true, false, true}}) {
        SCOPED_TRACE(c.name);
        // Both places are emptied, so a round never sees a voice left by the one before.
        QDir(home.dataHome() + "/Sorvel").removeRecursively();
        QDir(documents).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(documents + "/Мои файлы"));
        sorvel::test::installVoice(earlier);
        // The lock file an earlier download leaves beside its folder. It must not keep the emptied
        // folders alive: after a move, huggingface is expected to be gone with it.
        writeFile(QFileInfo(earlier).path() + "/." + QFileInfo(earlier).fileName() + ".lock", {});
        if (!c.complete) QFile::remove(earlier + "/tokens.txt");
        if (c.alreadyThere) sorvel::test::installVoice(target);

        EXPECT_EQ(TTSMirror::adoptEarlierInstall(standard), c.moved);
        // The earlier folder has a gap after a move, or because tokens.txt was removed above. In
        // the round where the data folder's voice wins, the earlier one is whole and must stay
        // whole.
        EXPECT_EQ(TTSMirror::missingFile(earlier).has_value(), c.moved || !c.complete);
        EXPECT_EQ(QFileInfo::exists(documents + "/huggingface"), !c.moved);
        EXPECT_TRUE(QFileInfo::exists(documents + "/Мои файлы")) << "the user's own folders stay";
        if (c.moved) {
            EXPECT_EQ(TTSMirror::missingFile(target), std::nullopt);
            EXPECT_EQ(readFile(target + "/model.onnx"), readFile(sorvel::test::voiceFixtureDirectory() + "/model.onnx"));
        }
    }
}

TEST_F(VoiceDelivery, MissingFileNamesTheFirstGap) {
    EXPECT_EQ(TTSMirror::missingFile(home.path() + "/nowhere"), "model.onnx");
    sorvel::test::installVoice(repository);
    EXPECT_EQ(TTSMirror::missingFile(repository), std::nullopt);
    // The file that is looked for later is removed first. Once tokens.txt is gone too, both are
    // missing and tokens.txt is named, which shows the order of the search: model.onnx,
    // tokens.txt, then the dictionary.
    QFile::remove(repository + "/espeak-ng-data/ru_dict");
    EXPECT_EQ(TTSMirror::missingFile(repository), "espeak-ng-data/ru_dict");
    QFile::remove(repository + "/tokens.txt");
    EXPECT_EQ(TTSMirror::missingFile(repository), "tokens.txt");
}

// What would end the process inside the engine is refused before it, as an error of ours.
TEST_F(VoiceDelivery, TheEngineNeverSeesAVoiceItCannotRead) {
    const QByteArray model = readFile(sorvel::test::voiceFixtureDirectory() + "/model.onnx");
    const QByteArray tokens = readFile(sorvel::test::voiceFixtureDirectory() + "/tokens.txt");
    // Gives the model with one metadata entry changed or left out. The key's old entry is erased
    // first, so it never stands twice; a null value adds nothing back. For example, "voice" with
    // "xx" replaces "ru", while "sample_rate" with {} leaves the other five entries.
    const auto metadataWith = [&](const QString& key, const QString& value) {
        auto entries = std::vector<std::pair<QString, QString>>{{"model_type", "vits"}, {"comment", "piper"},
                                                                {"language", "Russian"}, {"voice", "ru"},
                                                                {"n_speakers", "1"}, {"sample_rate", "22050"}};
        std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
        if (!value.isNull()) entries.emplace_back(key, value);
        return sorvel::test::withOnnxMetadata(model, entries);
    };
    QByteArray phondata = readFile(sorvel::test::voiceFixtureDirectory() + "/espeak-ng-data/phondata");
    // One changed byte is enough for the data to be refused. The array is a copy in memory, so the
    // fixture's own file stays as it is.
    phondata[1] = 0x49;
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        SpeechEngineError::Kind kind;
    };
    // Each case spoils one file of an otherwise complete voice. The replacements work on a copy of
    // the table and need the exact line to be in the fixture: were "a 14" renumbered there,
    // nothing would be replaced and the case would fail as a voice that loads.
    const Case cases[] = {
        {"not ONNX", "model.onnx", "no model here", SpeechEngineError::Kind::invalidConfiguration},
        {"no sample rate", "model.onnx", metadataWith("sample_rate", {}), SpeechEngineError::Kind::invalidConfiguration},
        {"no comment", "model.onnx", metadataWith("comment", {}), SpeechEngineError::Kind::invalidConfiguration},
        {"not piper", "model.onnx", metadataWith("comment", "coqui"), SpeechEngineError::Kind::invalidConfiguration},
        {"an unknown espeak voice", "model.onnx", metadataWith("voice", "xx"), SpeechEngineError::Kind::invalidConfiguration},
        {"a symbol twice", "tokens.txt", tokens + "a 200\n", SpeechEngineError::Kind::invalidConfiguration},
        {"no end mark", "tokens.txt", QByteArray(tokens).replace("$ 2\n", ""), SpeechEngineError::Kind::invalidConfiguration},
        {"an empty line", "tokens.txt", QByteArray(tokens).replace("a 14\n", "\n"), SpeechEngineError::Kind::invalidConfiguration},
        {"espeak data of another version", "espeak-ng-data/phondata", phondata,
         SpeechEngineError::Kind::invalidConfiguration},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh install for each round keeps the damage of the last one out, so the error can
        // come only from the file written here.
        QDir(repository).removeRecursively();
        sorvel::test::installVoice(repository);
        writeFile(repository + "/" + each.file, each.bytes);
        try {
            // If the loader returns, the next line records the failure; a crash inside the engine
            // would end the test program with the remaining cases unrun.
            PiperVoiceEngine::load(TTSMirror::libraryConfig(repository));
            ADD_FAILURE() << "the engine was given the voice";
        } catch (const SpeechEngineError& error) {
            EXPECT_EQ(error.kind(), each.kind) << error.userText().toStdString();
        }
    }
    // An absent model has a kind of its own, modelNotFound, apart from a file that is there but
    // unreadable, which the table above expects as invalidConfiguration.
    QDir(repository).removeRecursively();
    sorvel::test::installVoice(repository);
    QFile::remove(repository + "/model.onnx");
    try {
        PiperVoiceEngine::load(TTSMirror::libraryConfig(repository));
        ADD_FAILURE() << "loaded without a model";
    } catch (const SpeechEngineError& error) {
        EXPECT_EQ(error.kind(), SpeechEngineError::Kind::modelNotFound);
    }
}

} // namespace
