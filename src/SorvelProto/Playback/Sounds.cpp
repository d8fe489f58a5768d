/*
 * Lets QML switch the interface sounds and play them by name, passing both on to Sound, which
 * holds the switch.
 */
#include "Sounds.h"

#include "Sound.h"

namespace sorvel::proto {
namespace {

std::optional<Sound> named(const QString& name) {
    const std::optional<Sound> sound = Sound::fromRawValue(name);
    if (!sound) qWarning("Sounds: no sound is named %s", qUtf8Printable(name));
    return sound;
}

} // namespace

Sounds& Sounds::shared() {
    static Sounds instance;
    return instance;
}

bool Sounds::enabled() const {
    return Sound::enabled();
}

void Sounds::setEnabled(bool on) {
    // Writing the current value back emits nothing, so a two-way binding settles.
    if (on == Sound::enabled()) return;
    Sound::setEnabled(on);
    Q_EMIT enabledChanged();
}

void Sounds::tap(const QString& name) const {
    // A name that isn't known has already been logged by named().
    if (const auto sound = named(name)) sound->tap();
}

void Sounds::play(const QString& name) const {
    if (const auto sound = named(name)) sound->play();
}

} // namespace sorvel::proto
