#pragma once

#include "Library/LibraryHooks.h"
#include "Library/Voice.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto {

// Naming a processed record's speakers without asking: from the call's participants, then from
// the voice prints, in one notice of kind guest.
namespace SpeakerAuto {

// Processing awaits it once the record's transcript is stored. Untold, it names without a notice:
// a batch of imports tells its records once.
QCoro::Task<> pass(int item, QString title, bool tell = true);
// The voice-print step: binds each sure match; the names given, in order.
QCoro::Task<QStringList> autoName(int item);
// Gives a voice of the record the person its prints matched. When the person already speaks in
// the record through another voice, the voice is merged into that one: one person is one speaker.
// True when it was merged.
bool bind(int item, const Voice& voice, const Person& person);

} // namespace SpeakerAuto

namespace SpeakerHeal {

// The voice label of the turn starting nearest the second, when at most 2 s away.
std::optional<QString> nameInRecord(int item, double at);

} // namespace SpeakerHeal
} // namespace sorvel::proto
