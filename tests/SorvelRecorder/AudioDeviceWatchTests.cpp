#include "SorvelRecorder/AudioDeviceWatch.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using Change = sorvel::recorder::AudioDeviceWatch::Change;
using sorvel::recorder::AudioDeviceWatch;
using sorvel::test::PulseAudioFixture;

// Collects what a watch reports, from its queue's thread. Declared before the watch, so it outlives
// whatever the watch's queue is still delivering.
class ChangeLog {
public:
    AudioDeviceWatch::Handler handler() {
        return [this](Change change) {
            std::lock_guard lock(m_mutex);
            m_changes.push_back(change);
            m_threads << QThread::currentThread()->objectName();
        };
    }
    std::vector<Change> changes() const {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    QStringList threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    // Waits for the change; everything reported before it is then in the log.
    bool waitFor(Change change, int times = 1) const {
        return sorvel::test::waitUntil([&] { return count(change) >= times; });
    }
    [[nodiscard]] int count(Change change) const {
        const auto all = changes();
        return int(std::count(all.begin(), all.end(), change));
    }
    // The default changes in order; the server may report one new device in more than one step.
    [[nodiscard]] std::vector<Change> defaults() const {
        std::vector<Change> all = changes();
        std::erase(all, Change::deviceList);
        return all;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Change> m_changes;
    QStringList m_threads;
};

PulseAudioFixture::Options twoOutputsAndAQuietInput() {
    PulseAudioFixture::Options options;
    options.sinks = {{"speakers", "Speakers"}, {"headphones", "Headphones"}};
    options.nullSource = PulseAudioFixture::NullSource{"null_mic", "Null Mic"};
    return options;
}

class AudioDeviceWatchTest : public ::testing::Test {
protected:
    // A new device: its list change comes after everything done before it.
    void barrier(ChangeLog& log) {
        const int before = log.count(Change::deviceList);
        m_pulse.loadNullSink({QStringLiteral("barrier%1").arg(++m_barriers), "Barrier"});
        ASSERT_TRUE(log.waitFor(Change::deviceList, before + 1));
    }

    PulseAudioFixture m_pulse{twoOutputsAndAQuietInput()};
    int m_barriers = 0;
};

TEST_F(AudioDeviceWatchTest, EachDefaultChangeIsReportedOnceOnTheQueue) {
    ChangeLog log;
    AudioDeviceWatch watch;
    watch.start(log.handler());
    ASSERT_TRUE(watch.isListening());

    m_pulse.setDefaultSource("null_mic");
    ASSERT_TRUE(log.waitFor(Change::defaultInput));
    m_pulse.setDefaultSink("headphones");
    ASSERT_TRUE(log.waitFor(Change::defaultOutput));
    // Setting what already is the default changes nothing.
    m_pulse.setDefaultSink("headphones");
    barrier(log);

    EXPECT_EQ(log.defaults(), (std::vector<Change>{Change::defaultInput, Change::defaultOutput}));
    for (const QString& thread : log.threads())
        EXPECT_EQ(thread, "sorvel.devices");
}

TEST_F(AudioDeviceWatchTest, NewAndRemovedSinksChangeTheList) {
    ChangeLog log;
    AudioDeviceWatch watch;
    watch.start(log.handler());
    // A null sink brings its monitor source with it; neither is a new default.
    m_pulse.loadNullSink({"usb_headset", "USB Headset"});
    ASSERT_TRUE(log.waitFor(Change::deviceList));
    m_pulse.setDefaultSink("usb_headset");
    ASSERT_TRUE(log.waitFor(Change::defaultOutput));
    EXPECT_EQ(log.changes().front(), Change::deviceList);
    EXPECT_EQ(log.defaults(), std::vector<Change>{Change::defaultOutput});
    // Removing the default output changes both the list and the default.
    const int before = log.count(Change::deviceList);
    m_pulse.pactl({"unload-module", "module-null-sink"});
    EXPECT_TRUE(log.waitFor(Change::defaultOutput, 2));
    EXPECT_TRUE(log.waitFor(Change::deviceList, before + 1));
}

TEST_F(AudioDeviceWatchTest, MonitorNeverBecomesTheDefaultInput) {
    ChangeLog log;
    AudioDeviceWatch watch;
    watch.start(log.handler());
    m_pulse.setDefaultSource("null_mic");
    ASSERT_TRUE(log.waitFor(Change::defaultInput));
    // The microphone stays on a real source, so nothing changed for it.
    m_pulse.setDefaultSource("speakers.monitor");
    barrier(log);
    EXPECT_EQ(log.defaults(), std::vector<Change>{Change::defaultInput});
}

TEST_F(AudioDeviceWatchTest, StartingAgainReplacesTheEarlierListening) {
    ChangeLog first;
    ChangeLog second;
    AudioDeviceWatch watch;
    watch.start(first.handler());
    watch.start(second.handler());
    m_pulse.setDefaultSource("null_mic");
    barrier(second);
    EXPECT_TRUE(first.changes().empty());
    EXPECT_EQ(second.defaults(), std::vector<Change>{Change::defaultInput});
}

TEST_F(AudioDeviceWatchTest, StoppedWatchReportsNothing) {
    ChangeLog silent;
    AudioDeviceWatch stopped;
    stopped.stop();
    stopped.start(silent.handler());
    stopped.stop();
    stopped.stop();
    EXPECT_FALSE(stopped.isListening());

    ChangeLog log;
    AudioDeviceWatch witness;
    witness.start(log.handler());
    m_pulse.setDefaultSink("headphones");
    barrier(log);
    EXPECT_TRUE(silent.changes().empty());
}

TEST(AudioDeviceWatchServerlessTest, WithoutAServerTheWatchStaysIdle) {
    sorvel::test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/sorvel-test/native");
    AudioDeviceWatch watch;
    watch.start([](Change) {});
    EXPECT_FALSE(watch.isListening());
}

} // namespace

namespace {

TEST(AudioDeviceWatchRevivalTest, WatchComesBackWhenTheServerDoes) {
    // Between the two daemons, no server of the machine may answer.
    sorvel::test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/sorvel-test/native");
    ChangeLog log;
    AudioDeviceWatch watch;
    auto first = std::make_unique<PulseAudioFixture>();
    watch.start(log.handler());
    ASSERT_TRUE(watch.isListening());
    first.reset();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return !watch.isListening(); }));

    PulseAudioFixture::Options other;
    other.sinks = {{"new_speakers", "New Speakers"}};
    PulseAudioFixture second(other);
    ASSERT_TRUE(log.waitFor(Change::deviceList));
    EXPECT_TRUE(watch.isListening());
    // The microphone has the same name on the new server; the output does not.
    ASSERT_TRUE(log.waitFor(Change::defaultOutput));
    EXPECT_EQ(log.defaults(), std::vector<Change>{Change::defaultOutput});

    second.setDefaultSource("new_speakers.monitor");
    second.loadNullSink({"later", "Later"});
    ASSERT_TRUE(log.waitFor(Change::deviceList, 2));
}

TEST(AudioDeviceWatchRevivalTest, WatchStartedWithoutAServerListensOnceOneAppears) {
    sorvel::test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/sorvel-test/native");
    ChangeLog log;
    AudioDeviceWatch watch;
    watch.start(log.handler());
    EXPECT_FALSE(watch.isListening());
    PulseAudioFixture pulse;
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return watch.isListening(); }));
    pulse.loadNullSink({"plugged", "Plugged"});
    EXPECT_TRUE(log.waitFor(Change::deviceList));
}

} // namespace
