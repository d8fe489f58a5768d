#pragma once

#include <QString>

namespace sorvel::proto {

// Whether an audio file holds any sound at all: the whole track is read once, a frame at a time,
// at the file's own rate and channels, and the first sample above 0.0001 means sound. A file that
// cannot be read, or gives no sample, counts as having sound. Any thread; a silent track costs
// one decoding pass, a sounding one ends at its first loud frame.
namespace TrackSilence {

inline constexpr float threshold = 0.0001f;

bool isSilent(const QString& file);

} // namespace TrackSilence

// The title a record made from an audio file gets: the file's base name, or "Запись · <d MMMM>"
// of the file's creation day for a track file of a recording session folder.
namespace RecordName {

QString forFile(const QString& file);

} // namespace RecordName

} // namespace sorvel::proto
