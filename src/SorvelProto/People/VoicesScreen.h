#pragma once

#include "Library/Item.h"
#include "Library/Voice.h"

#include <QList>
#include <QString>

namespace sorvel::proto::VoicesScreen {

// One voice of the library nobody has named yet.
struct UnnamedVoice {
    Item item;
    Voice voice;
    // Its number of turns.
    int turns = 0;
    // Where it first speaks, as the turn's clock text.
    QString at;
};

// The voices of recording and link records with an automatic label that the user has not
// hidden and no person stands behind, most turns first.
QList<UnnamedVoice> unnamedVoices();

} // namespace sorvel::proto::VoicesScreen
