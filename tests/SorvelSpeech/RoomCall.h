#pragma once

#include "RealSpeech.h"

#include <QString>
#include <vector>

namespace sorvel::test {

// A call of two people as a room holds it, spoken at test time and made once
// per machine below the temporary folder: lines taken in turn 2 to 4 s apart, a one-word answer
// of each among them, after a lead of 4 s
// (room for a ringtone), the user's for the microphone and the other side's for one stream that
// plays the whole call; beside them the sounds of other applications and of the room. Every file
// is 16-bit PCM WAV at 48 kHz and as long as the call.
struct RoomCall {
    using Side = RealMeeting::Side;
    struct Line {
        Side side;
        QString text;
        double start = 0;
        double end = 0;
    };

    QString microphone;          // mono: the user's lines
    QString microphoneWithFan;   // mono: the same over a fan's steady noise at -45 dBFS
    QString otherSide;           // stereo: the other side's lines
    QString music;               // stereo: plucked notes over a held chord and a hi-hat, from 1 s to 1 s before the end
    QString ringtone;            // stereo, 3 s of 425 Hz from the start, then silence
    QString notification;        // stereo, a chime of 0.5 s
    double seconds = 0;
    std::vector<Line> lines;
    // The level of the music and the fan, dBFS of their root mean square: the music 2 dB over the
    // other side's voice (about -32), the fan far under the user's (about -25).
    static constexpr double musicLevel = -30;
    static constexpr double fanLevel = -45;

    // The real voices (Piper's, the user's the owner's voice), or espeak-ng's "en+m3" for the
    // user and "en+f3" for the other side, as a call's codec-worn voices sound; or the real voices
    // with the user's «Perfect. Then we meet…» said over the middle of the other side's line
    // before it, and the speakers heard again by the microphone (leakDb, leakMs): no headset.
    enum class Voices { real, espeak, overlapping };
    static constexpr double leakDb = -18;
    static constexpr double leakMs = 40;
    // In the overlapping call: the user's line that starts this long after the other side's began.
    static constexpr double overlapAfter = 1.2;
    static const RoomCall& spokenBy(Voices voices);
    // The widest pause between two lines: where a sound of nobody's plays.
    [[nodiscard]] std::pair<double, double> widestPause() const;
    static constexpr int rate = 48000;
};

// The room's sounds at RoomCall::rate, at that level (dBFS of their root mean square; the keys'
// of their presses alone): the music, the fan, and keys typed at an uneven pace.
std::vector<float> roomMusic(double seconds, double dbfs = RoomCall::musicLevel);
std::vector<float> roomFan(double seconds, double dbfs = RoomCall::fanLevel);
std::vector<float> roomKeys(double seconds, double dbfs = -30);
// What espeak-ng says with those options (voice, pitch, speed), at RoomCall::rate, cut to its
// speech as the real voices' are; work is a folder for its files.
Samples espoken(const QStringList& options, const QString& text, const QString& work);

} // namespace sorvel::test
