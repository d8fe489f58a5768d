/*
 * Turns the four stored dictation values into one line of text for display. Each value is first
 * checked for type and range, then the combination is read as a key with modifiers, a single
 * side's modifier key, or modifiers alone, in that order of preference. Nothing is cached: each
 * call to stored reads the defaults anew.
 */
#include "Dictation/DictationKeyLabel.h"

#include "SorvelStorage/UserDefaults.h"

#include <QStringList>
#include <optional>

namespace sorvel::proto::DictationKeyLabel {

namespace {

constexpr qint64 function = 0x800000, control = 0x40000, option = 0x80000, shift = 0x20000, command = 0x100000;
constexpr qint64 known = function | control | option | shift | command;

// Only true integer types count. A number kept as a string, a double or a bool reads as missing.
std::optional<qint64> integer(const QVariant& value) {
    if (value.typeId() != QMetaType::Int && value.typeId() != QMetaType::LongLong &&
        value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::ULongLong)
        return std::nullopt;
    return value.toLongLong();
}

QString sideName(qint64 side) {
    switch (side) {
    case 54: return QStringLiteral("правый Super");
    case 55: return QStringLiteral("левый Super");
    case 56: return QStringLiteral("левый Shift");
    case 60: return QStringLiteral("правый Shift");
    case 58: return QStringLiteral("левый Alt");
    case 61: return QStringLiteral("правый Alt");
    case 59: return QStringLiteral("левый Ctrl");
    case 62: return QStringLiteral("правый Ctrl");
    case 63: return QStringLiteral("fn");
    default: return {};
    }
}

} // namespace

QString of(const QVariant& comboValue, const QVariant& keyValue, const QVariant& nameValue, const QVariant& sideValue) {
    const std::optional<qint64> stored = integer(comboValue);
    // Out-of-range values read as the default, like a missing one.
    const std::optional<qint64> key = integer(keyValue);
    const std::optional<qint64> side = integer(sideValue);
    // One bad value rejects the whole set: a key of 70000 discards good flags as well and gives
    // Ctrl+Alt. Negative key and side codes pass here and mean "none" below.
    const bool valid = stored && *stored >= 0 && (!key || *key <= 65535) && (!side || *side <= 65535);
    qint64 flags = valid ? (*stored & known) : (control | option);
    const QString name = valid && nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    // A key counts only together with its name, and it wins over a side when both are stored.
    const bool withKey = valid && key && *key >= 0 && !name.isEmpty();
    const bool oneSide = valid && !withKey && side && *side >= 0;
    // A key or a side may stand without modifiers; only when all three are absent does the default
    // step in.
    if (!withKey && !oneSide && flags == 0) flags = control | option;
    if (oneSide) {
        const QString named = sideName(*side);
        // An unlisted side code falls through to the flags; with flags of 0 the result is "не
        // назначено".
        if (!named.isEmpty()) return named;
    }
    QStringList parts;
    // Flags 0x160000 hold 0x40000, 0x100000 and 0x20000, which gives "Ctrl+Super+Shift".
    if (flags & control) parts.append(QStringLiteral("Ctrl"));
    if (flags & command) parts.append(QStringLiteral("Super"));
    if (flags & option) parts.append(QStringLiteral("Alt"));
    if (flags & shift) parts.append(QStringLiteral("Shift"));
    if (flags & function) parts.append(QStringLiteral("fn"));
    if (withKey) parts.append(name == QLatin1String(" ") ? QStringLiteral("Пробел") : name);
    return parts.isEmpty() ? QStringLiteral("не назначено") : parts.join(QLatin1Char('+'));
}

QString stored() {
    const auto defaults = UserDefaults::standard();
    return of(defaults->value(QStringLiteral("sorvel.proto.dictation.combo")),
              defaults->value(QStringLiteral("sorvel.proto.dictation.key")),
              defaults->value(QStringLiteral("sorvel.proto.dictation.keyName")),
              defaults->value(QStringLiteral("sorvel.proto.dictation.side")));
}

} // namespace sorvel::proto::DictationKeyLabel
