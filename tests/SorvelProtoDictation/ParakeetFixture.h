#pragma once

#include "JournalFiles.h"
#include "LoopbackMirror.h"
#include "ServerDoubles/ParakeetArchives.h"
#include "SorvelProto/Dictation/ParakeetState.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/ParakeetMirror.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>
#include <random>

namespace sorvel::test {

inline QString parakeetFixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/parakeet");
}

// The fixture transducer on a loopback mirror, named in the defaults of the test's own home.
class ParakeetTest : public HomeTest {
protected:
    ParakeetTest() {
        publish(makeZip(doubles::ParakeetArchives::modelEntries(parakeetFixtureDirectory())));
        UserDefaults::standard()->setValue(QLatin1String(whisper::ParakeetMirror::manifestOverrideKey),
                                           mirror.url(QStringLiteral("/parakeet/manifest.json")).toString());
    }

    // The archive at /parakeet/model.zip and a manifest listing it (with its digest unless given).
    void publish(const QByteArray& zip, std::optional<QString> digest = std::nullopt) {
        auto file = mirror.file(QStringLiteral("model"), QStringLiteral("/parakeet/model.zip"), zip,
                                QStringLiteral("archive"));
        if (digest) file.sha256 = *digest;
        mirror.publish(QStringLiteral("/parakeet/manifest.json"),
                       LoopbackMirror::manifest(QLatin1String(whisper::ParakeetMirror::model),
                                                {{QStringLiteral("linux-x64"), {file}}}));
    }

    std::unique_ptr<proto::ParakeetState> makeState() {
        return std::make_unique<proto::ParakeetState>(std::make_shared<whisper::ParakeetEngine>(
            whisper::ParakeetEngine::defaultRoot(),
            mirror::ModelMirrorDownloader::live(whisper::ParakeetMirror::manifestTimeout)));
    }

    // Runs the state's preparation to its end.
    static void prepared(proto::ParakeetState& state) {
        const auto running = state.prepare();
        if (running) {
            ASSERT_TRUE(waitUntil([&] { return running->isSet(); }, std::chrono::seconds(60)));
        }
    }

    template <typename T>
    static T awaited(QCoro::Task<T> task) {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                value = co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = run();
        EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }

    [[nodiscard]] QStringList journal() const { return withoutTimes(readLines(proto::Trace::filePath())); }
    [[nodiscard]] QStringList dictationJournal() const { return journal().filter(QStringLiteral("диктовка: ")); }
    [[nodiscard]] int mirrorRequests() { return int(mirror.server().requests().size()); }
    [[nodiscard]] static QString root() { return whisper::ParakeetEngine::defaultRoot(); }

    // Broadband sound at speech level, and digital silence.
    static std::vector<float> sound(double seconds) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> amplitude(-0.2f, 0.2f);
        std::vector<float> samples(std::size_t(seconds * 16000));
        for (float& s : samples)
            s = amplitude(random);
        return samples;
    }
    static std::vector<float> silence(double seconds) { return std::vector<float>(std::size_t(seconds * 16000), 0.0f); }

    LoopbackMirror mirror;
};

} // namespace sorvel::test
