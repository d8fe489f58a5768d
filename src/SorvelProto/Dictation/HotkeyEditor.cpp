/*
 * Runs the capture of a new shortcut. Starting one installs an event filter on the application;
 * the filter passes key presses to captureKey, which either keeps waiting and says why or stores
 * the combination in Hotkeys and ends the capture. m_capturing holds the waiting action and
 * m_filtering whether the filter is installed, and both must be cleared when a capture ends.
 */
#include "Dictation/HotkeyEditor.h"

#include "Dictation/HotkeyClash.h"
#include "Dictation/Hotkeys.h"
#include "Services/ShellHooks.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace sorvel::proto {

HotkeyEditor::HotkeyEditor(QObject* parent)
    : HotkeyEditor(Hotkeys::shared(), parent) {}

HotkeyEditor::HotkeyEditor(Hotkeys& keys, QObject* parent)
    : QObject(parent)
    , m_keys(keys) {}

HotkeyEditor::~HotkeyEditor() {
    // The application object may be gone before the editor, so it is looked up again here.
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

QString HotkeyEditor::capturingName() const {
    return m_capturing ? HotkeyActions::rawValue(*m_capturing) : QString();
}

void HotkeyEditor::startCapture(const QString& action) {
    // An unknown name changes nothing; a capture already running goes on.
    if (const auto found = HotkeyActions::fromRawValue(action)) startCapture(*found);
}

void HotkeyEditor::startCapture(HotkeyAction action) {
    // A capture in progress ends without a message of its own: the prompt replaces it at once.
    setCapturing(action);
    setNotice(QStringLiteral("Нажми сочетание для «") + HotkeyActions::title(action) +
              QStringLiteral("». Esc - отменить."));
    // Starting again for another action only switches m_capturing, as the filter is already in
    // place.
    if (!m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
}

void HotkeyEditor::stopCapture() {
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = false;
    // Must come before m_capturing is cleared. Stopping an idle editor leaves the last notice
    // standing.
    if (m_capturing) setNotice(QStringLiteral("Отменил."));
    setCapturing(std::nullopt);
}

void HotkeyEditor::captureKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
    if (!m_capturing) return;
    // Tested before the modifiers, so Ctrl+Esc cancels as well and Escape can't be assigned.
    if (key == Qt::Key_Escape) {
        stopCapture();
        return;
    }
    const std::optional<HotkeyCombo> combo = HotkeyCombo::from(key, modifiers, scanCode);
    if (!combo) {
        setNotice(QStringLiteral("Нужна клавиша вместе с Ctrl, Alt или Shift - иначе она перехватит обычный ввод."));
        return;
    }
    // Keys that would also act elsewhere are refused; the capture waits for others.
    if (const std::optional<QString> refused = HotkeyClash::refusal(*combo, HotCombo::restored())) {
        setNotice(*refused);
        return;
    }
    const HotkeyAction action = *m_capturing;
    const QString label = combo->label();
    // Asked before assign, which empties the previous holder; afterwards the notice could no
    // longer name it.
    const std::optional<HotkeyAction> holder = m_keys.holder(*combo, action);
    m_keys.assign(*combo, action);
    const QString title = HotkeyActions::title(action);
    setNotice(holder ? label + QStringLiteral(" теперь у «") + title + QStringLiteral("», у «") +
                           HotkeyActions::title(*holder) + QStringLiteral("» клавиши больше нет.")
                     : label + QStringLiteral(" - «") + title + QStringLiteral("»."));
    callHook(ShellHooks::shared().tapSound, QStringLiteral("tap_chirp"));
    // The filter is removed here and not through stopCapture, which would overwrite the result
    // with the cancel message.
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = false;
    setCapturing(std::nullopt);
}

void HotkeyEditor::revert(const QString& action) {
    const auto found = HotkeyActions::fromRawValue(action);
    if (!found) return;
    // The default returns even if another action holds the same keys by now; nothing is taken from
    // that action.
    m_keys.reset(*found);
    setNotice(QStringLiteral("«") + HotkeyActions::title(*found) + QStringLiteral("» вернулось к ") +
              HotkeyActions::standard(*found).label() + QStringLiteral("."));
}

void HotkeyEditor::resetAll() {
    m_keys.resetAll();
    setNotice(QStringLiteral("Все сочетания вернулись к обычным."));
    callHook(ShellHooks::shared().tapSound, QStringLiteral("swipe_left"));
}

bool HotkeyEditor::eventFilter(QObject*, QEvent* event) {
    if (!m_capturing) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut matches; the press then comes here.
        event->accept();
        return true;
    }
    // The matching presses were swallowed, so no object should see their releases. Once a press
    // completes the capture, its release passes through normally.
    if (event->type() == QEvent::KeyRelease) return true;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Modifiers alone are still being gathered.
    switch (key->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        break;
    }
    captureKey(key->key(), key->modifiers(), key->nativeScanCode());
    // Refused keys are consumed too, so a failed attempt never types into the window.
    return true;
}

void HotkeyEditor::setCapturing(std::optional<HotkeyAction> action) {
    // Setting the same value emits nothing; otherwise the field changes first, so handlers of the
    // signal read the new state.
    if (m_capturing == action) return;
    m_capturing = action;
    Q_EMIT capturingChanged();
}

void HotkeyEditor::setNotice(const QString& notice) {
    if (m_notice == notice) return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace sorvel::proto
