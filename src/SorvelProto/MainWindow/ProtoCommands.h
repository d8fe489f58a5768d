#pragma once

#include "Library/Item.h"
#include "Services/Navigation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;

// The application, File, Edit and View menus' own logic over the root state: the titles that
// follow it (undo, lane), when the record items are enabled, paste as a note and the guarded
// delete. The menus themselves are the window's menu bar. Main thread only.
class ProtoCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString undoTitle READ undoTitle NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(QString laneTitle READ laneTitle NOTIFY changed)
    Q_PROPERTY(bool laneEnabled READ laneEnabled NOTIFY changed)
    Q_PROPERTY(bool recordingInView READ recordingInView NOTIFY changed)
    Q_PROPERTY(bool recordInView READ recordInView NOTIFY changed)
    // The notes' editor is on screen with a note open: find and replace works on the note.
    Q_PROPERTY(bool noteInView READ noteInView NOTIFY changed)
    Q_PROPERTY(bool onTasks READ onTasks NOTIFY changed)

public:
    static ProtoCommands& shared();
    static ProtoCommands* create(QQmlEngine*, QJSEngine*);
    ProtoCommands(AppState& state, QObject* parent);

    // The rules, as tables can ask them.
    static bool recordingInView(Route route, const std::optional<Item>& current);
    static bool recordInView(Route route, const std::optional<Item>& current);
    static QString undoTitle(const std::optional<QString>& newestStep);
    static QString laneTitle(Route route, bool laneShown);

    [[nodiscard]] QString undoTitle() const;
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] QString laneTitle() const;
    [[nodiscard]] bool laneEnabled() const;
    [[nodiscard]] bool recordingInView() const;
    [[nodiscard]] bool recordInView() const;
    [[nodiscard]] bool noteInView() const;
    [[nodiscard]] bool onTasks() const;

    // "Вставить текст из буфера": the clipboard's text as a note, untrimmed; blanks or no text
    // give "В буфере нет текста".
    Q_INVOKABLE void pasteAsNote();
    // Pasted text, as the clipboard gave it.
    void pasteAsNote(const QString& text);
    Q_INVOKABLE void remove();
    Q_INVOKABLE void findReplace();
    Q_INVOKABLE void openFiles();
    Q_INVOKABLE void exportAll();

Q_SIGNALS:
    void changed();

private:
    AppState& m_state;
};

} // namespace sorvel::proto
