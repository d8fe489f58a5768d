/*
 * Keeps the dictation combination as four values in the standard defaults and reads it back.
 * Reading goes through fromStored, which accepts only consistent values, so a restored combination
 * has either a key with its name, or a side, or modifiers alone. The label and the modifier count
 * are worked out from the same table of flags.
 */
#include "Dictation/HotCombo.h"

#include "SorvelStorage/UserDefaults.h"

#include <QStringList>

namespace sorvel::proto {

namespace {

const QString comboKey = QStringLiteral("sorvel.proto.dictation.combo");
const QString keyKey = QStringLiteral("sorvel.proto.dictation.key");
const QString keyNameKey = QStringLiteral("sorvel.proto.dictation.keyName");
const QString sideKey = QStringLiteral("sorvel.proto.dictation.side");

std::optional<qint64> integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    default: return std::nullopt;
    }
}

} // namespace

// The order here is the order of the label, so moving a row changes the text shown.
const std::array<std::pair<std::uint32_t, const char*>, 5> HotCombo::known{{
    {function, "fn"},
    {control, "Ctrl"},
    {option, "Alt"},
    {shift, "Shift"},
    {command, "Super"},
}};

// The same codes and names stand in DictationKeyLabel.cpp; a change here needs one there for the
// two to agree.
QString HotCombo::sideName(std::uint16_t side) {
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

// Counts modifier flags only; a key or a side adds nothing. The default combination gives 2.
int HotCombo::count() const {
    int n = 0;
    for (const auto& [flag, name] : known)
        if (flags & flag) ++n;
    return n;
}

QString HotCombo::label() const {
    // A named side stands alone, without flags or key. A code that has no name falls through to
    // the parts below, so flags of 0x120000 then read "Shift Super".
    if (side) {
        const QString named = sideName(*side);
        if (!named.isEmpty()) return named;
    }
    QStringList parts;
    for (const auto& [flag, name] : known)
        if (flags & flag) parts.append(QString::fromUtf8(name));
    if (keyName) parts.append(*keyName == QLatin1String(" ") ? QStringLiteral("Пробел") : *keyName);
    return parts.isEmpty() ? QStringLiteral("не назначено") : parts.join(QLatin1Char(' '));
}

HotCombo HotCombo::fromStored(const QVariant& comboValue, const QVariant& keyValue, const QVariant& nameValue,
                              const QVariant& sideValue) {
    const std::optional<qint64> stored = integer(comboValue);
    const std::optional<qint64> key = integer(keyValue);
    // Returning {} yields the member initialisers, which are Ctrl+Alt, and not an empty
    // combination.
    const std::optional<qint64> side = integer(sideValue);
    // Stored values are outside input: negative flags, or codes beyond 16 bits, are the default.
    if (!stored || *stored < 0 || (key && *key > 65535) || (side && *side > 65535)) return {};
    HotCombo combo;
    // Bits outside the five known modifiers are dropped, so stored bits of other kinds cannot
    // break comparison with ==.
    combo.flags = std::uint32_t(*stored & mask);
    const QString name = nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    // Key and side exclude each other, with the key first. The -1 that store writes for an absent
    // code fails the >= 0 tests and reads as absent again.
    if (key && *key >= 0 && !name.isEmpty()) {
        combo.key = std::uint16_t(*key);
        combo.keyName = name;
    } else if (side && *side >= 0) {
        combo.side = std::uint16_t(*side);
    } else if (combo.flags == 0) {
        combo.flags = control | option;
    }
    return combo;
}

HotCombo HotCombo::restored() {
    const auto defaults = UserDefaults::standard();
    return fromStored(defaults->value(comboKey), defaults->value(keyKey), defaults->value(keyNameKey),
                      defaults->value(sideKey));
}

void HotCombo::store() const {
    const auto defaults = UserDefaults::standard();
    defaults->setValue(comboKey, qint64(flags));
    // Absent values are written as -1 or an empty string and not skipped, so an earlier key or
    // side does not survive in the defaults and mix with the new flags.
    defaults->setValue(keyKey, key ? qint64(*key) : qint64(-1));
    defaults->setValue(keyNameKey, keyName.value_or(QString()));
    defaults->setValue(sideKey, side ? qint64(*side) : qint64(-1));
    UserDefaults::sync(*defaults);
}

} // namespace sorvel::proto
