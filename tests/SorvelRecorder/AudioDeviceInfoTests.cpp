/*
 * Checks how an audio device is turned into one line of Russian text, first on hand-built values
 * and then against a PulseAudio server. The value tests follow the path in pieces: device
 * properties, driver and port give a numeric transport code, the code gives a word, and the word
 * joins name, channels and rate in the line. The server tests start a fixture with known sinks and
 * sources and read the default devices back through it. The fixture has to be alive before the
 * defaults are queried.
 */
#include "Platform/Audio/PulseDevice.h"
#include "SorvelRecorder/AudioDeviceInfo.h"
#include "support/PulseAudioFixture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using sorvel::platform::PulseDevice;
using sorvel::recorder::AudioDeviceInfo;
using sorvel::test::PulseAudioFixture;

TEST(AudioDeviceInfoTest, LineJoinsThePresentPieces) {
    struct Case {
        AudioDeviceInfo info;
        const char* line;
    };
    // Optional pieces vanish with their separators, but zero is a value: zero channels still print
    // as "0 кан.", while nullopt prints nothing. The rate is cut to whole hertz, not rounded, so
    // 44100.7 reads as 44100.
    const Case cases[] = {
        {{"MacBook Pro Microphone", "встроенное", 48000.0, 1},
         "«MacBook Pro Microphone», встроенное, 1 кан., 48000 Гц"},
        {{"Колонки", "USB", 44100.7, std::nullopt}, "«Колонки», USB, 44100 Гц"},
        {{"без имени", "неизвестное", std::nullopt, std::nullopt}, "«без имени», неизвестное"},
        {{"Пустой", "виртуальное", std::nullopt, 0}, "«Пустой», виртуальное, 0 кан."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info.line(), QString::fromUtf8(c.line));
}

TEST(AudioDeviceInfoTest, TransportCodesReadAsTheirWords) {
    // Packs four characters with the first in the highest byte, so "abcd" becomes 0x61626364. The
    // uint8_t cast stops a negative char from spreading sign bits over the other bytes, and
    // widening to uint32_t before the shift keeps a high first byte out of the int sign bit.
    auto fcc = [](const char* t) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
               uint32_t(uint8_t(t[3]));
    };
    // Codes outside the known words fall back in two steps: four printable bytes are shown quoted,
    // as 'abcd', and anything else as a decimal number. 0x6162637F ends in the unprintable DEL
    // byte, so it reads as 1633837951. Zero is the exception and has its own word.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "неизвестное"},
        {fcc("bltn"), "встроенное"},
        {fcc("virt"), "виртуальное"},
        {fcc("grup"), "составное"},
        {fcc("usb "), "USB"},
        {fcc("blue"), "Bluetooth"},
        {fcc("blea"), "Bluetooth"},
        {fcc("hdmi"), "HDMI"},
        {fcc("dprt"), "DisplayPort"},
        {fcc("airp"), "AirPlay"},
        {fcc("eavb"), "AVB"},
        {fcc("thun"), "Thunderbolt"},
        {fcc("1394"), "FireWire"},
        {fcc("pci "), "PCI"},
        {fcc("ccwd"), "Continuity"},
        {fcc("ccwl"), "Continuity"},
        {fcc("abcd"), "'abcd'"},
        {0x61626300u | 0x7F, "тип 1633837951"},
        {1, "тип 1"},
    };
    for (const auto& [code, word] : cases)
        EXPECT_EQ(AudioDeviceInfo::transportName(code), QString::fromUtf8(word)) << code;
}

// The accepted byte range is 0x20 to 0x7E inclusive, and the first two checks sit exactly on its
// ends. 0x1F and 0x7F lie one step outside. 0x1'6162'6364 would spell "abcd" if cut to 32 bits, so
// the width has to be checked before the bytes are.
TEST(AudioDeviceInfoTest, FourCharCodeNeedsFourPrintableBytes) {
    EXPECT_EQ(AudioDeviceInfo::fourCharCode(0x20202020), QString("    "));
    EXPECT_EQ(AudioDeviceInfo::fourCharCode(0x7E7E7E7E), QString("~~~~"));
    for (const int64_t code : {int64_t(0), int64_t(-1), int64_t(0x1'6162'6364), int64_t(0x6162637F),
                               int64_t(0x1F616263), int64_t(0xFF616263)})
        EXPECT_FALSE(AudioDeviceInfo::fourCharCode(code).has_value()) << code;
}

TEST(AudioDeviceInfoTest, TransportComesFromTheDeviceProperties) {
    struct Case {
        QHash<QString, QString> properties;
        QString driver;
        QString port;
        const char* word;
    };
    // Several rows pin which clue wins when two are present. An internal form factor beats the pci
    // bus, a bluetooth bus beats the headset form factor, and "hdmi" in either the port or the
    // profile name beats pci. The driver name decides in the rows that carry no bus, and an
    // unrecognised driver gives the unknown word.
    const Case cases[] = {
        {{{"device.form_factor", "internal"}, {"device.bus", "pci"}},
         "module-alsa-card.c",
         "analog-input-mic",
         "встроенное"},
        {{{"device.bus", "bluetooth"}, {"device.form_factor", "headset"}},
         "module-bluez5-device.c",
         {},
         "Bluetooth"},
        {{{"device.api", "bluez5"}}, {}, {}, "Bluetooth"},
        {{{"device.bus", "usb"}}, "module-alsa-card.c", {}, "USB"},
        {{{"device.bus", "pci"}}, "module-alsa-card.c", "hdmi-output-0", "HDMI"},
        {{{"device.bus", "pci"}, {"device.profile.name", "hdmi-stereo-extra1"}},
         "module-alsa-card.c",
         {},
         "HDMI"},
        {{{"device.bus", "firewire"}}, {}, {}, "FireWire"},
        {{{"device.bus", "thunderbolt"}}, {}, {}, "Thunderbolt"},
        {{{"device.bus", "pci"}}, "module-alsa-card.c", "analog-output-speaker", "PCI"},
        {{}, "module-combine-sink.c", {}, "составное"},
        {{}, "module-raop-sink.c", {}, "AirPlay"},
        {{{"device.class", "abstract"}}, "module-null-sink.c", {}, "виртуальное"},
        {{}, "module-pipe-source.c", {}, "виртуальное"},
        {{}, "module-remap-source.c", {}, "виртуальное"},
        {{}, "some-driver.c", {}, "неизвестное"},
    };
    for (const Case& c : cases) {
        PulseDevice device;
        device.properties = c.properties;
        device.driver = c.driver;
        device.activePort = c.port;
        // Goes through the code and back to a word, so a row fails if either half of the mapping
        // changes.
        EXPECT_EQ(AudioDeviceInfo::transportName(AudioDeviceInfo::transportCode(device)),
                  QString::fromUtf8(c.word))
            << c.driver.toStdString() << ' ' << c.port.toStdString();
    }
}

// A device with no name, rate or properties still yields a usable value: placeholder words for
// name and transport, and nullopt for the rate. The second argument of from() decides whether the
// channel count is kept, so the same four-channel device has no inputChannels when read as an
// output.
TEST(AudioDeviceInfoTest, UnnamedDeviceAndUnknownRate) {
    PulseDevice device;
    device.kind = PulseDevice::Kind::source;
    device.channels = 4;
    const AudioDeviceInfo input = AudioDeviceInfo::from(device, true);
    EXPECT_EQ(input, (AudioDeviceInfo{"без имени", "неизвестное", std::nullopt, 4}));
    EXPECT_EQ(AudioDeviceInfo::from(device, false).inputChannels, std::nullopt);
}

PulseAudioFixture::Options localizedDevices() {
    PulseAudioFixture::Options options;
    options.sinks = {{"sorvel_speakers", "Динамики", 2, 48000}};
    options.pipeSource = PulseAudioFixture::PipeSource{"sorvel_mic", "Встроенный микрофон", 2, 44100};
    options.nullSource = PulseAudioFixture::NullSource{"sorvel_null_mic", "Пустой вход", 1, 16000};
    return options;
}

TEST(AudioDeviceInfoServerTest, DefaultDevicesReadBackFromTheServer) {
    PulseAudioFixture pulse(localizedDevices());
    const auto input = AudioDeviceInfo::defaultInput();
    ASSERT_TRUE(input.has_value());
    // No default source was set on the fixture, so this also pins which of the two sources is the
    // default at the start.
    EXPECT_EQ(input->line(), "«Встроенный микрофон», встроенное, 2 кан., 44100 Гц");
    EXPECT_EQ(input->transport, "встроенное");
    const auto output = AudioDeviceInfo::defaultOutput();
    ASSERT_TRUE(output.has_value());
    // The sink has two channels, yet the line omits them because outputs leave inputChannels
    // empty.
    EXPECT_EQ(output->line(), "«Динамики», виртуальное, 48000 Гц");

    // The next query must see the new default, so an answer remembered from the first
    // defaultInput() call would fail here.
    pulse.setDefaultSource("sorvel_null_mic");
    EXPECT_EQ(AudioDeviceInfo::defaultInput()->line(), "«Пустой вход», виртуальное, 1 кан., 16000 Гц");
}

TEST(AudioDeviceInfoServerTest, MonitorIsNeverTheMicrophone) {
    {
        PulseAudioFixture pulse(localizedDevices());
        pulse.setDefaultSource("sorvel_speakers.monitor");
        // Confirms that the server really holds the monitor as its default. Otherwise the checks
        // below could pass without the monitor ever having been skipped.
        ASSERT_EQ(pulse.pactl({"get-default-source"}).trimmed(), "sorvel_speakers.monitor");
        const auto input = AudioDeviceInfo::defaultInput();
        ASSERT_TRUE(input.has_value());
        EXPECT_NE(input->name, "Monitor of Динамики");
        // Either real source is acceptable; the test does not fix which one replaces the monitor.
        EXPECT_TRUE(input->name == "Встроенный микрофон" || input->name == "Пустой вход")
            << input->name.toStdString();
    }
    // Only monitors: no microphone at all.
    PulseAudioFixture::Options onlySinks;
    onlySinks.pipeSource.reset();
    PulseAudioFixture pulse(onlySinks);
    EXPECT_EQ(pulse.pactl({"get-default-source"}).trimmed(), "sorvel_test_sink.monitor");
    EXPECT_EQ(AudioDeviceInfo::defaultInput(), std::nullopt);
    EXPECT_TRUE(AudioDeviceInfo::defaultOutput().has_value());
}

// PULSE_SERVER points libpulse at a socket that does not exist. Without it, the result would
// depend on whether the host runs its own daemon. A failed connection must come back as nullopt,
// not as an exception.
TEST(AudioDeviceInfoServerTest, NoServerMeansNoDevices) {
    sorvel::test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/sorvel-test/native");
    EXPECT_EQ(AudioDeviceInfo::defaultInput(), std::nullopt);
    EXPECT_EQ(AudioDeviceInfo::defaultOutput(), std::nullopt);
}

} // namespace
