#pragma once

#include "Dictation/HotkeyAction.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

class Hotkeys;

// The shortcut editor's state: which action waits for its new combination and the status line.
// While it waits, every key press of the application is taken here, and so is its shortcut
// override, so a typed Ctrl+O becomes the combination and does not also open files. A combination
// another action holds moves to the one captured; one that a fixed command or the dictation key
// holds is refused and the capture goes on. Each editor starts idle with no notice; it stops
// waiting when it goes. Main thread only.
class HotkeyEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The case name of the action being captured; empty for none.
    Q_PROPERTY(QString capturing READ capturingName NOTIFY capturingChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit HotkeyEditor(QObject* parent = nullptr);
    HotkeyEditor(Hotkeys& keys, QObject* parent);
    ~HotkeyEditor() override;

    Q_INVOKABLE void startCapture(const QString& action);
    void startCapture(HotkeyAction action);
    Q_INVOKABLE void stopCapture();
    Q_INVOKABLE void revert(const QString& action);
    Q_INVOKABLE void resetAll();
    // A key pressed while waiting; Escape cancels.
    void captureKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0);

    [[nodiscard]] std::optional<HotkeyAction> capturing() const { return m_capturing; }
    [[nodiscard]] QString capturingName() const;
    [[nodiscard]] const QString& notice() const { return m_notice; }

Q_SIGNALS:
    void capturingChanged();
    void noticeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCapturing(std::optional<HotkeyAction> action);
    void setNotice(const QString& notice);

    Hotkeys& m_keys;
    std::optional<HotkeyAction> m_capturing;
    QString m_notice;
    bool m_filtering = false;
};

} // namespace sorvel::proto
