#include "AudioDeviceInfo.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

#include <cmath>

namespace sorvel::recorder {
namespace {

using platform::PulseDevice;

constexpr uint32_t code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

struct TransportWord {
    uint32_t code;
    const char* text;
};

constexpr TransportWord kTransports[] = {
    {0, "неизвестное"},           {code("bltn"), "встроенное"}, {code("virt"), "виртуальное"},
    {code("grup"), "составное"},  {code("usb "), "USB"},        {code("blue"), "Bluetooth"},
    {code("blea"), "Bluetooth"},  {code("hdmi"), "HDMI"},       {code("dprt"), "DisplayPort"},
    {code("airp"), "AirPlay"},    {code("eavb"), "AVB"},        {code("thun"), "Thunderbolt"},
    {code("1394"), "FireWire"},   {code("pci "), "PCI"},        {code("ccwd"), "Continuity"},
    {code("ccwl"), "Continuity"},
};

bool contains(const QString& haystack, const char* needle) {
    return haystack.contains(QLatin1String(needle), Qt::CaseInsensitive);
}

// Modules whose devices are made in software rather than attached hardware.
bool isVirtualDriver(const QString& driver) {
    for (const char* name : {"module-null", "module-pipe", "module-virtual", "module-remap",
                             "module-echo-cancel", "module-ladspa", "module-loopback", "module-tunnel"}) {
        if (driver.startsWith(QLatin1String(name))) return true;
    }
    return false;
}

template <typename Read>
std::optional<AudioDeviceInfo> readDefault(Read read, bool readChannels) {
    try {
        if (const std::optional<PulseDevice> device = read(*platform::PulseContext::shared()))
            return AudioDeviceInfo::from(*device, readChannels);
    } catch (const platform::PulseError&) {
        // An unreadable server reads as no device.
    }
    return std::nullopt;
}

} // namespace

QString AudioDeviceInfo::line() const {
    QStringList parts{QStringLiteral("«") + name + QStringLiteral("»"), transport};
    if (inputChannels) parts << QString::number(*inputChannels) + QStringLiteral(" кан.");
    if (sampleRate) parts << QString::number(qint64(std::trunc(*sampleRate))) + QStringLiteral(" Гц");
    return parts.join(QStringLiteral(", "));
}

std::optional<AudioDeviceInfo> AudioDeviceInfo::defaultInput() {
    return readDefault([](const platform::PulseContext& pulse) { return pulse.defaultMicrophone(); }, true);
}

std::optional<AudioDeviceInfo> AudioDeviceInfo::defaultOutput() {
    return readDefault([](const platform::PulseContext& pulse) { return pulse.defaultOutput(); }, false);
}

AudioDeviceInfo AudioDeviceInfo::from(const PulseDevice& device, bool readChannels) {
    AudioDeviceInfo info;
    info.name = device.description.isEmpty() ? QStringLiteral("без имени") : device.description;
    info.transport = transportName(transportCode(device));
    if (device.rate > 0) info.sampleRate = double(device.rate);
    if (readChannels) info.inputChannels = device.channels;
    return info;
}

uint32_t AudioDeviceInfo::transportCode(const PulseDevice& device) {
    const QString bus = device.property(QStringLiteral("device.bus"));
    const QString api = device.property(QStringLiteral("device.api"));
    const QString profile = device.property(QStringLiteral("device.profile.name"));
    if (device.property(QStringLiteral("device.form_factor")) == QLatin1String("internal"))
        return code("bltn");
    if (bus == QLatin1String("bluetooth") || contains(api, "bluez")) return code("blue");
    if (bus == QLatin1String("usb")) return code("usb ");
    if (contains(device.activePort, "hdmi") || contains(profile, "hdmi")) return code("hdmi");
    if (contains(device.activePort, "displayport") || contains(profile, "displayport")) return code("dprt");
    if (bus == QLatin1String("firewire") || bus == QLatin1String("ieee1394")) return code("1394");
    if (bus == QLatin1String("thunderbolt")) return code("thun");
    if (device.driver.startsWith(QLatin1String("module-combine"))) return code("grup");
    if (device.driver.startsWith(QLatin1String("module-raop"))) return code("airp");
    if (isVirtualDriver(device.driver) ||
        device.property(QStringLiteral("device.class")) == QLatin1String("abstract"))
        return code("virt");
    if (bus == QLatin1String("pci")) return code("pci ");
    return 0;
}

QString AudioDeviceInfo::transportName(uint32_t transport) {
    for (const TransportWord& word : kTransports) {
        if (word.code == transport) return QString::fromUtf8(word.text);
    }
    if (const std::optional<QString> characters = fourCharCode(transport))
        return QLatin1Char('\'') + *characters + QLatin1Char('\'');
    return QStringLiteral("тип ") + QString::number(transport);
}

std::optional<QString> AudioDeviceInfo::fourCharCode(int64_t value) {
    if (value < 1 || value > 0xFFFFFFFFLL) return std::nullopt;
    QString characters;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = unsigned((value >> shift) & 0xFF);
        if (byte < 0x20 || byte > 0x7E) return std::nullopt;
        characters += QLatin1Char(char(byte));
    }
    return characters;
}

} // namespace sorvel::recorder
