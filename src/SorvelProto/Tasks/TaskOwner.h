#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::TaskOwner {

// The record's voice a task's owner text names: none or blank is the unknown voice; an exact name
// (any case) wins, then the user's first-person words, then a name contained either way; anything
// else is a stranger with id -1 under the trimmed text. Pure.
Voice match(const std::optional<QString>& owner, const QList<Voice>& among);

} // namespace sorvel::proto::TaskOwner
