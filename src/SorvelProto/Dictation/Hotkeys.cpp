/*
 * Keeps the user's shortcut assignments and answers which combination each action has. m_byAction
 * holds only the exceptions to the defaults. Each edit builds a new map, hands it to replace,
 * which bumps the revision and signals if anything differs, and then calls persist to write it
 * out. At creation, restore runs stored bytes through decode, which filters what it accepts, and
 * the QML methods turn a case name into an action before asking the same store.
 */
#include "Dictation/Hotkeys.h"

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace sorvel::proto {

namespace {

std::optional<HotkeyAction> actionNamed(const QString& raw) {
    return HotkeyActions::fromRawValue(raw);
}

} // namespace

Hotkeys& Hotkeys::shared() {
    // Never deleted, so it stays valid while other static objects are destroyed at exit.
    static Hotkeys* instance = new Hotkeys(nullptr);
    return *instance;
}

Hotkeys* Hotkeys::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would own the singleton and delete it with itself, while C++
    // code still uses it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

Hotkeys::Hotkeys(QObject* parent)
    : QObject(parent) {
    restore();
}

// A missing entry means the default, while an entry with an empty key means no shortcut at all.
// The two must not be mixed up.
HotkeyCombo Hotkeys::combo(HotkeyAction action) const {
    const auto found = m_byAction.find(action);
    return found != m_byAction.end() ? found->second : HotkeyActions::standard(action);
}

std::optional<HotkeyAction> Hotkeys::holder(const HotkeyCombo& wanted, HotkeyAction besides) const {
    for (const HotkeyAction action : HotkeyActions::allCases())
        if (action != besides && combo(action) == wanted) return action;
    return std::nullopt;
}

void Hotkeys::assign(const HotkeyCombo& wanted, HotkeyAction action) {
    std::map<HotkeyAction, HotkeyCombo> next = m_byAction;
    // The previous holder gets an empty entry; erasing its entry instead could bring back a
    // default with these very keys. Both edits go into one copy, so listeners get a single signal
    // and never see a half-done move.
    if (const auto previous = holder(wanted, action)) next[*previous] = HotkeyCombo{};
    next[action] = wanted;
    replace(std::move(next));
    persist();
}

void Hotkeys::reset(HotkeyAction action) {
    std::map<HotkeyAction, HotkeyCombo> next = m_byAction;
    // No clash is looked for: if another action took the default meanwhile, both now share it and
    // answersKeys decides between them.
    next.erase(action);
    replace(std::move(next));
    persist();
}

void Hotkeys::resetAll() {
    replace({});
    persist();
}

int Hotkeys::changedCount() const {
    int count = 0;
    // Compares what is in effect, not the number of entries: an action assigned its own default
    // again is not counted.
    for (const HotkeyAction action : HotkeyActions::allCases())
        if (combo(action) != HotkeyActions::standard(action)) ++count;
    return count;
}

void Hotkeys::replace(std::map<HotkeyAction, HotkeyCombo> assignments) {
    if (assignments == m_byAction) return;
    m_byAction = std::move(assignments);
    // Raised before the signal, so a handler that rereads sees the new revision and map together.
    ++m_revision;
    Q_EMIT changed();
}

std::map<HotkeyAction, HotkeyCombo> Hotkeys::decode(const QByteArray& stored) {
    const std::optional<QJsonValue> document = json::tryParseQt(stored);
    if (!document || !document->isObject()) return {};
    const QJsonObject root = document->toObject();
    std::map<HotkeyAction, HotkeyCombo> assignments;
    for (auto member = root.begin(); member != root.end(); ++member) {
        // Any member that is not a combination spoils the whole value.
        const QJsonObject value = member.value().toObject();
        const QJsonValue key = value.value(QLatin1String("key"));
        const QJsonValue modifiers = value.value(QLatin1String("modifiers"));
        if (!member.value().isObject() || !key.isString() || !modifiers.isDouble()) return {};
        const double bits = modifiers.toDouble();
        // Also guards the cast below, since converting a double outside the 32-bit range is
        // undefined. A value such as 2.5 fails the floor test.
        if (bits < 0 || bits > double(std::numeric_limits<std::uint32_t>::max()) || bits != std::floor(bits))
            return {};
        const std::optional<HotkeyAction> action = actionNamed(member.key());
        // Skipped only after the checks above, so a malformed member spoils the value even under
        // an unknown name.
        if (!action) continue;
        // Stored modifiers 50 (32 + 16 + 2) are masked with 30 and become 18, command and shift.
        HotkeyCombo combo{key.toString(), std::uint32_t(bits) & HotkeyCombo::allModifiers};
        if (combo.key.isEmpty()) {
            // Stored modifiers are dropped, so every removed shortcut compares equal to
            // HotkeyCombo{}.
            assignments[*action] = HotkeyCombo{};
            continue;
        }
        const bool named = HotkeyCombo::isNamedKey(combo.key);
        const bool character = combo.key.size() == 1 && combo.key.at(0).isPrint() && !combo.key.at(0).isSpace();
        // Looks at the masked bits: modifiers 32 become 0, and the action falls back to its
        // default.
        if ((!named && !character) || combo.modifiers == 0) continue;
        if (character) combo.key = combo.key.toLower();
        assignments[*action] = combo;
    }
    return assignments;
}

QByteArray Hotkeys::encode(const std::map<HotkeyAction, HotkeyCombo>& assignments) {
    QJsonObject root;
    for (const auto& [action, combo] : assignments)
        root.insert(HotkeyActions::rawValue(action),
                    QJsonObject{{QStringLiteral("key"), combo.key}, {QStringLiteral("modifiers"), qint64(combo.modifiers)}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void Hotkeys::restore() {
    const QVariant stored = UserDefaults::standard()->value(QLatin1String(key));
    // A missing value or one of another type leaves all defaults.
    if (stored.typeId() != QMetaType::QByteArray) return;
    replace(decode(stored.toByteArray()));
}

void Hotkeys::persist() const {
    UserDefaults::standard()->setValue(QLatin1String(key), encode(m_byAction));
}

QString Hotkeys::label(const QString& action) const {
    const auto found = actionNamed(action);
    // An unknown name gives an empty string, while a known action without a shortcut gives the
    // label's own text for that.
    return found ? combo(*found).label() : QString();
}

QString Hotkeys::standardLabel(const QString& action) const {
    const auto found = actionNamed(action);
    return found ? HotkeyActions::standard(*found).label() : QString();
}

QString Hotkeys::sequence(const QString& action) const {
    const auto found = actionNamed(action);
    return found ? combo(*found).sequence().toString(QKeySequence::PortableText) : QString();
}

QString Hotkeys::title(const QString& action) const {
    const auto found = actionNamed(action);
    return found ? HotkeyActions::title(*found) : QString();
}

bool Hotkeys::differs(const QString& action) const {
    const auto found = actionNamed(action);
    return found && combo(*found) != HotkeyActions::standard(*found);
}

bool Hotkeys::answersKeys(const QString& action) const {
    const auto found = actionNamed(action);
    if (!found) return false;
    const HotkeyCombo own = combo(*found);
    for (const HotkeyAction earlier : HotkeyActions::allCases()) {
        // Reaching the action itself means no earlier one has its keys, and then only an empty
        // combination keeps it silent.
        if (earlier == *found) return !own.isEmpty();
        if (combo(earlier) == own) return false;
    }
    return false;
}

void Hotkeys::reset(const QString& action) {
    if (const auto found = actionNamed(action)) reset(*found);
}

QVariantList Hotkeys::groups() const {
    // Collects runs of neighbouring actions under one heading, so the table must keep each group's
    // actions together or the heading would appear twice.
    QVariantList groups;
    QString current;
    QStringList actions;
    const auto flush = [&] {
        if (!actions.isEmpty()) groups.append(QVariantMap{{QStringLiteral("name"), current}, {QStringLiteral("actions"), actions}});
        actions.clear();
    };
    for (const HotkeyAction action : HotkeyActions::allCases()) {
        if (HotkeyActions::group(action) != current) {
            flush();
            current = HotkeyActions::group(action);
        }
        actions.append(HotkeyActions::rawValue(action));
    }
    // No change of heading follows the last group, so it is closed here.
    flush();
    return groups;
}

} // namespace sorvel::proto
