#pragma once

#include "Dictation/HotkeyAction.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The menu shortcuts of the application actions: each action's default unless the user gave it
// another combination, or gave its combination to another action (then it has none). Only the
// explicit assignments are kept, written to "sorvel.proto.hotkeys" after every change as compact
// JSON {"<action>": {"key": …, "modifiers": …}} and read back once at creation. Main thread only;
// QML names actions by their case names and rereads through `revision`.
class Hotkeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int changedCount READ changedCount NOTIFY changed)
    // [{"name": group, "actions": [case names]}] in the editor's order.
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)

public:
    static constexpr const char* key = "sorvel.proto.hotkeys";

    static Hotkeys& shared();
    static Hotkeys* create(QQmlEngine*, QJSEngine*);
    // A store over the standard defaults, restored at once; tests make their own.
    explicit Hotkeys(QObject* parent);

    [[nodiscard]] HotkeyCombo combo(HotkeyAction action) const;
    [[nodiscard]] std::optional<HotkeyAction> holder(const HotkeyCombo& combo, HotkeyAction besides) const;
    void assign(const HotkeyCombo& combo, HotkeyAction action);
    void reset(HotkeyAction action);
    void resetAll();
    [[nodiscard]] int changedCount() const;
    [[nodiscard]] int revision() const { return m_revision; }

    // The assignments a stored value gives: none when it does not decode as a whole; members that
    // name no action, or whose key is neither a named key nor one printable character, or that
    // would leave a key with no modifier, are left out; modifier bits beyond the four are dropped.
    static std::map<HotkeyAction, HotkeyCombo> decode(const QByteArray& stored);
    static QByteArray encode(const std::map<HotkeyAction, HotkeyCombo>& assignments);

    // ---- QML, by case name ----
    Q_INVOKABLE QString label(const QString& action) const;
    Q_INVOKABLE QString standardLabel(const QString& action) const;
    // In QKeySequence's portable form; empty for an action without shortcut.
    Q_INVOKABLE QString sequence(const QString& action) const;
    Q_INVOKABLE QString title(const QString& action) const;
    Q_INVOKABLE bool differs(const QString& action) const;
    // False when an action earlier in the table has the same combination (a reset may leave two
    // sharing one): the earlier one answers the keys, as a search for the holder finds it.
    Q_INVOKABLE bool answersKeys(const QString& action) const;
    Q_INVOKABLE void reset(const QString& action);
    Q_INVOKABLE void resetEverything() { resetAll(); }
    [[nodiscard]] QVariantList groups() const;

Q_SIGNALS:
    void changed();

private:
    void restore();
    void persist() const;
    void replace(std::map<HotkeyAction, HotkeyCombo> assignments);

    std::map<HotkeyAction, HotkeyCombo> m_byAction;
    int m_revision = 0;
};

} // namespace sorvel::proto
