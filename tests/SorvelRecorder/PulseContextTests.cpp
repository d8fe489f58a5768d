#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"
#include "SorvelRecorder/PulseClientSnapshot.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"

#include <QThread>
#include <gtest/gtest.h>
#include <pulse/def.h>

namespace {

using sorvel::platform::PulseContext;
using sorvel::platform::PulseError;
using sorvel::test::PulseAudioFixture;

int clientsNamedSorvel(const PulseAudioFixture& pulse) {
    return int(pulse.pactl({"list", "clients"}).count("application.name = \"Sorvel\""));
}

TEST(PulseContextTest, OneConnectionServesTheWholeProcess) {
    PulseAudioFixture pulse;
    const std::shared_ptr<PulseContext> first = PulseContext::shared();
    const std::shared_ptr<PulseContext> second = PulseContext::shared();
    EXPECT_EQ(first, second);
    EXPECT_EQ(clientsNamedSorvel(pulse), 1);
    // A lost server leaves the old connection to its holders; the next use connects anew.
    pulse.stop();
    EXPECT_THROW(PulseContext::shared(), PulseError);
    PulseAudioFixture again;
    const std::shared_ptr<PulseContext> fresh = PulseContext::shared();
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(fresh->isReady());
    EXPECT_FALSE(first->isReady());
}

// A server that keeps the connection and answers late: the request that timed out is cancelled,
// so its answer, arriving once the server runs again, writes nowhere (AddressSanitizer would tell
// a write into the freed result), and the connection goes on serving.
TEST(PulseContextTest, AnAnswerAfterTheTimeOutLandsNowhere) {
    PulseAudioFixture pulse;
    const QString wav = pulse.folder() + "/tone.wav";
    sorvel::test::Tone{.seconds = 10, .channels = 2}.writeWav(wav);
    const auto player = pulse.play(wav);
    const std::shared_ptr<PulseContext> context = PulseContext::shared();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return !context->sinkInputs().empty(); }));

    for (int round = 0; round < 3; ++round) {
        pulse.freeze(true);
        try {
            (void)sorvel::recorder::PulseClientSnapshot::take(*context);
            ADD_FAILURE() << "a stopped server answered";
        } catch (const PulseError& error) {
            EXPECT_EQ(error.code(), PA_ERR_TIMEOUT);
        }
        try {
            (void)context->clients(std::chrono::milliseconds(200));
            ADD_FAILURE() << "a stopped server answered";
        } catch (const PulseError& error) {
            EXPECT_EQ(error.code(), PA_ERR_TIMEOUT);
        }
        pulse.freeze(false);
        // The late answers arrive now and are dropped.
        QThread::msleep(200);
        EXPECT_FALSE(context->clients().empty());
        EXPECT_FALSE(context->sinkInputs().empty());
    }
}

} // namespace
