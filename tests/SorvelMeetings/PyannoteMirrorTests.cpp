/*
 * Runs the speaker-model installer against a fixture mirror and checks both the files left on disk
 * and the errors it reports. The installer finds its mirror through a manifest address in the user
 * defaults, so a test must store that address before it installs. The fixture does this for its
 * own mirror, and the failure table repeats it for a new mirror per case. Success and failure
 * alike must leave no staging folder, and a failed install must leave the previous one intact.
 */
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelStorage/UserDefaults.h"
#include "SpeakerFixture.h"
#include "support/FrozenPath.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace sorvel;
using namespace sorvel::meetings;
using sorvel::test::SpeakerMirror;

const QStringList speakerModels{QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")};

class PyannoteMirrorTest : public test::HomeTest {
protected:
    void SetUp() override {
        // The address is stored with spaces before it and a newline after it, so the installs that
        // go through this value also prove that such padding is tolerated.
        UserDefaults::standard()->setValue(QLatin1String(PyannoteMirror::manifestOverrideKey),
                                           QStringLiteral("  ") +
                                               mirror.manifestURL(test::diarizationModel).toString() +
                                               QStringLiteral("\n"));
    }

    QString root() const { return *PyannoteMirror::installURL(); }

    // Runs an install that is expected to throw and hands the error back for inspection. Only
    // MirrorError is caught; an exception of another type leaves the helper and fails the test by
    // itself.
    PyannoteMirror::MirrorError installFails(std::optional<QString> at) {
        try {
            test::runTask(PyannoteMirror::install(
                at, mirror::ModelMirrorDownloader::live(std::chrono::seconds(5)), {}));
        } catch (const PyannoteMirror::MirrorError& error) {
            return error;
        }
        // ADD_FAILURE is used because FAIL() returns from the function without a value, which does
        // not compile here. The error returned next only satisfies the signature; the test has
        // already failed.
        ADD_FAILURE() << "the install passed";
        return PyannoteMirror::MirrorError::notReady();
    }

    // Nothing of a staging is left beside the install folder.
    void expectNoStaging() const {
        // The staging name begins with a dot, so without QDir::Hidden the listing would skip it on
        // Unix and the check would pass whatever was left there.
        const QStringList hidden =
            QDir(QFileInfo(root()).path())
                .entryList({QStringLiteral(".sorvel-model-mirror-*")}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
    }

    // The member shares its name with the namespace, yet mirror::ModelMirrorDownloader still
    // resolves inside the tests, because lookup before :: ignores data members.
    SpeakerMirror mirror;
};

TEST_F(PyannoteMirrorTest, InstallsIntoTheFixedFolderWithTheDigestsItVerified) {
    EXPECT_EQ(root(),
              home.dataHome() + QStringLiteral("/Sorvel/sherpa-onnx/models/sorvel/diarization-pyannote"));
    // Checked before anything is installed, so the later nullopt from the same call shows a change
    // made by the install.
    EXPECT_EQ(PyannoteMirror::missingArtifact(root()), QStringLiteral("segmentation/segmentation.onnx"));
    mirror.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels));
    // Progress without a known fraction is recorded as -1, which cannot be confused with a real
    // value between 0 and 1.
    std::vector<double> fractions;
    const QString installed = test::runTask(PyannoteMirror::install(
        root(), mirror::ModelMirrorDownloader::live(std::chrono::seconds(5)),
        [&](std::optional<double> fraction) { fractions.push_back(fraction.value_or(-1)); }));

    EXPECT_EQ(installed, root());
    EXPECT_EQ(PyannoteMirror::missingArtifact(root()), std::nullopt);
    for (const QString& name : speakerModels) {
        EXPECT_EQ(test::readFile(root() + QLatin1Char('/') + name), test::speakerFixtureFile(name));
        EXPECT_EQ(mirror::ModelFileRecord::check(root(), name), std::nullopt);
    }
    // This has to be an ASSERT: back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    expectNoStaging();
}

TEST_F(PyannoteMirrorTest, ANewInstallReplacesTheOldTreeAsAWhole) {
    test::installSpeakerModels(root(), speakerModels);
    // The extra file tells a replaced folder from a merged one: copying new models over the old
    // tree would leave it there. It is created after the old install because opening a QFile does
    // not create missing folders.
    QFile stale(root() + QStringLiteral("/stale.onnx"));
    // If the file were never created, the check for its absence below would pass without proving
    // anything.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    mirror.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels));
    test::runTask(
        PyannoteMirror::install(root(), mirror::ModelMirrorDownloader::live(std::chrono::seconds(5)), {}));
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/stale.onnx")));
    EXPECT_EQ(PyannoteMirror::missingArtifact(root()), std::nullopt);
    expectNoStaging();
}

// One way for an install to fail: publish prepares the mirror, and the remaining fields say what
// the caller must see. An empty description means that the exact technical text is not compared,
// only that there is one.
struct MirrorFailure {
    const char* name;
    std::function<void(SpeakerMirror&)> publish;
    PyannoteMirror::MirrorError::Case kind;
    QString userText;
    // The technical text, when the case fixes it.
    QString description;
    // The old install cannot be moved: the swap fails after a good download.
    bool frozenInstall = false;
};

TEST_F(PyannoteMirrorTest, FailuresKeepTheOldInstallAndSayWhatWentWrong) {
    const QString broken = QStringLiteral("Зеркало не отдало модели разделения голосов.");
    const std::vector<MirrorFailure> failures{
        {"incomplete",
         [](SpeakerMirror& m) {
             m.publish(test::diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx")}));
         },
         PyannoteMirror::MirrorError::Case::incomplete,
         QStringLiteral("Модели разделения голосов приехали не целиком."),
         QStringLiteral("в архиве нет embedding/embedding.onnx")},
        {"bad checksum",
         [](SpeakerMirror& m) {
             m.publishWithWrongDigest(test::diarizationModel, SpeakerMirror::archive(speakerModels));
         },
         PyannoteMirror::MirrorError::Case::mirror,
         QStringLiteral("Модели разделения голосов скачались повреждёнными."),
         {}},
        {"no model role",
         [](SpeakerMirror& m) {
             // The platform matches here and only the role differs from a usable manifest entry;
             // the next case keeps the default role and changes the platform instead.
             m.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels),
                       QStringLiteral("linux-x64"), QStringLiteral("weights"));
         },
         PyannoteMirror::MirrorError::Case::mirror,
         broken,
         {}},
        {"no platform",
         [](SpeakerMirror& m) {
             m.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels),
                       QStringLiteral("macos-arm64"));
         },
         PyannoteMirror::MirrorError::Case::mirror,
         broken,
         {}},
        {"404", [](SpeakerMirror&) {}, PyannoteMirror::MirrorError::Case::mirror, broken, {}},
        {"failed swap",
         [](SpeakerMirror& m) { m.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels)); },
         PyannoteMirror::MirrorError::Case::mirror,
         broken,
         {},
         true},
    };
    // Each round starts from a complete old install and its own mirror, so a case cannot pass on
    // what an earlier one published or left on disk.
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        test::installSpeakerModels(root(), speakerModels);
        SpeakerMirror served;
        UserDefaults::standard()->setValue(QLatin1String(PyannoteMirror::manifestOverrideKey),
                                           served.manifestURL(test::diarizationModel).toString());
        failure.publish(served);
        // Frozen only after the old models are in place, and held until the end of the round, so
        // the checks below run while it still exists.
        const std::optional<test::FrozenPath> frozen =
            failure.frozenInstall ? std::make_optional<test::FrozenPath>(root()) : std::nullopt;
        // Some systems cannot freeze a folder. The case is then left out, since the install would
        // succeed and be reported as a failure.
        if (frozen && !frozen->frozen()) {
            std::cout << "a folder cannot be made immutable here: no failed swap\n";
            continue;
        }
        const auto error = installFails(root());
        EXPECT_EQ(error.kind(), failure.kind);
        if (frozen) {
            // Only the beginning is compared, because the rest of the text carries the underlying
            // cause.
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("не удалось положить файлы: ")))
                << error.description().toStdString();
        }
        EXPECT_EQ(error.errorDescription(), failure.userText);
        if (!failure.description.isEmpty()) {
            EXPECT_EQ(error.description(), failure.description);
        }
        EXPECT_FALSE(error.description().isEmpty());
        // The digest records of the old install must still match its files, which shows that the
        // failure neither removed nor half-replaced them.
        for (const QString& name : speakerModels)
            EXPECT_EQ(mirror::ModelFileRecord::check(root(), name), std::nullopt);
        expectNoStaging();
    }
}

TEST_F(PyannoteMirrorTest, NoInstallFolderAndAnUnusableOneFailBeforeTheMirror) {
    // A good archive is on offer, so these failures can come only from the install folder.
    mirror.publish(test::diarizationModel, SpeakerMirror::archive(speakerModels));
    const auto none = installFails(std::nullopt);
    EXPECT_EQ(none, PyannoteMirror::MirrorError::noInstallDirectory());
    EXPECT_EQ(none.errorDescription(), QStringLiteral("Некуда положить модели разделения голосов."));
    EXPECT_EQ(none.description(), QStringLiteral("нет каталога установки"));

    // A file where the engine's folder belongs.
    const QString engine = home.dataHome() + QStringLiteral("/Sorvel/sherpa-onnx");
    // Only the parent is created; the engine's own name is then taken by a plain file, so no
    // folder can be made beneath it and root() becomes unreachable.
    QDir().mkpath(QFileInfo(engine).path());
    QFile blocker(engine);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto unusable = installFails(root());
    EXPECT_EQ(unusable.kind(), PyannoteMirror::MirrorError::Case::mirror);
    ASSERT_TRUE(unusable.mirrorError());
    EXPECT_EQ(unusable.mirrorError()->kind(), mirror::ModelMirrorError::Case::installFailed);
    EXPECT_EQ(unusable.errorDescription(), QStringLiteral("Зеркало не отдало модели разделения голосов."));
    // Covers both attempts: the folder is checked before the first request, so nothing is
    // downloaded that could not be stored.
    EXPECT_EQ(mirror.requestCount(), 0);
}

} // namespace
