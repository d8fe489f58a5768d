#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;

// What the Player, Recording and Help menus do beyond one call on the root state: the play
// title, transcription again for the record in view, its language, and the two help items that
// open settings at a page. Main thread only.
class ProtoPlaybackCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ProtoPlaybackCommands& shared();
    static ProtoPlaybackCommands* create(QQmlEngine*, QJSEngine*);
    ProtoPlaybackCommands(AppState& state, QObject* parent);

    Q_INVOKABLE static QString playTitle(bool playing);
    // Transcribes the record in view again; nothing without one.
    Q_INVOKABLE void retranscribe();
    // The item's own title is the stored value, also when it is the present one.
    Q_INVOKABLE void setLanguage(const QString& title);
    // "Что нового": the release notes (Updates.revealNotes); "Диагностика": the data page's support block.
    Q_INVOKABLE void whatsNew();
    Q_INVOKABLE void diagnostics();

private:
    AppState& m_state;
};

} // namespace sorvel::proto
