#pragma once

#include "PcmBuffer.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace sorvel::recorder::MicrophoneDownmix {

// How a tap's channels become one.
struct Plan {
    uint32_t inputChannels = 1;
    // Linear factor after averaging; 10 (+20 dB) for a built-in voice-processing array.
    float gain = 1;

    bool operator==(const Plan&) const = default;
    [[nodiscard]] bool isPassThrough() const { return inputChannels == 1 && gain == 1; }
    [[nodiscard]] QString line() const;
};

// The buffer itself for one channel at gain 1, else a new mono buffer (channels averaged,
// amplified, clipped when gain > 1); nothing when the buffer cannot be downmixed (no channels,
// interleaved multichannel).
std::shared_ptr<PcmBuffer> prepare(const std::shared_ptr<PcmBuffer>& buffer, const Plan& plan);

// Writes a mono CAF copy of any audio file; throws on failure and always closes the copy.
void monoCopy(const QString& source, const QString& destination, float gain);

struct Composable {
    QStringList urls;
    QStringList temporary;
    // The copies' locks: a copy is in use while one is held (by whatever process), so only a
    // copy whose maker is gone is swept. Let go when the last Composable holding them goes.
    std::shared_ptr<const void> held;
};
// Files of more than two channels are replaced by temporary mono copies (gain 10) that the
// caller deletes; on failure every copy made is deleted and the error thrown. Sweeps before it
// makes the first.
Composable composable(const QStringList& urls);

// Removes the mono copies in the temporary folder that no mix holds any more, those a kill left;
// returns how many went. composable() sweeps before it makes one, and so does the recordings
// folder's look at start.
int sweep();

} // namespace sorvel::recorder::MicrophoneDownmix
