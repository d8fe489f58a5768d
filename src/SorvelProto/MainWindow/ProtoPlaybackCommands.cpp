/*
 * Carries out the playback, recording and help menu actions by passing each to the object that
 * owns the work. It holds only a reference to the root state, which supplies the current record
 * and the route.
 */
#include "MainWindow/ProtoPlaybackCommands.h"

#include "Processing/Retranscribe.h"
#include "Settings/SettingsState.h"
#include "RootState/AppState.h"
#include "Updates/Updates.h"

#include <QJSEngine>

namespace sorvel::proto {

ProtoPlaybackCommands& ProtoPlaybackCommands::shared() {
    static ProtoPlaybackCommands* instance = new ProtoPlaybackCommands(AppState::shared(), nullptr);
    return *instance;
}

ProtoPlaybackCommands* ProtoPlaybackCommands::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting the object that shared() goes on handing out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ProtoPlaybackCommands::ProtoPlaybackCommands(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state) {}

QString ProtoPlaybackCommands::playTitle(bool playing) {
    return playing ? QStringLiteral("Пауза") : QStringLiteral("Слушать");
}

void ProtoPlaybackCommands::retranscribe() {
    if (const std::optional<Item> current = m_state.current()) Retranscribe::shared().run(*current);
}

void ProtoPlaybackCommands::setLanguage(const QString& title) {
    SettingsState::shared().setLanguage(title);
}

void ProtoPlaybackCommands::whatsNew() {
    Updates::shared().startRevealNotes();
}

void ProtoPlaybackCommands::diagnostics() {
    // The support block is chosen before the route changes, so the settings page already has its
    // target when it appears.
    SettingsState::shared().showSupport();
    m_state.show(Route::settings);
}

} // namespace sorvel::proto
