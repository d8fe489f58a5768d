#pragma once

#include <QString>
#include <QVariant>

namespace sorvel::proto::DictationKeyLabel {

// The label of the dictation combination kept in the standard defaults
// ("sorvel.proto.dictation.combo", ".key", ".keyName", ".side"), read as the dictation key reads
// it: nothing stored, or no modifier and no side, is Ctrl+Alt. Modifiers in the Linux order
// Ctrl, Super, Alt, Shift, then the key; one side's modifier key by its name ("правый Shift").
QString stored();
QString of(const QVariant& combo, const QVariant& key, const QVariant& keyName, const QVariant& side);

} // namespace sorvel::proto::DictationKeyLabel
