#pragma once

#include "RealSpeech.h"

#include <QString>
#include <QStringList>

namespace sorvel::test {

// A situation of the corpus that claims about words are shown on: what was said, by whom and when
// (a RealMeeting: the two tracks as the recorder leaves them, their mix, each line with its side,
// times and the line heard alone, the stretches where nobody speaks), and how it reaches the
// product. Spoken at run time by the real voices, espeak-ng and the room's sounds, made once per
// machine below the temporary folder.
struct Situation {
    QString name;
    QString title;
    RealMeeting meeting;
    // Whisper's code of the language chosen in the settings; empty: the model detects it.
    QString language;
    // The language its lines are in, for decoding each line alone.
    QString spoken;
    // Its tracks go the recording's road; its mix is imported.
    bool recorded = false;
    bool imported = false;
    // More than one voice: whose words are whose is judged.
    bool voices = false;
};

// The situations' names, in the corpus's order; with slow, also those several minutes long.
QStringList corpusNames(bool slow = false);
// The situation of that name; throws for a name the corpus does not have.
const Situation& corpusSituation(const QString& name);

} // namespace sorvel::test
