#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace sorvel::proto {

// Whether the user agreed that the application sends its action journal: the consent version in
// the standard defaults, given for good once accepted. The consent screen asks for it at the first
// start; accepting starts the journal upload, declining quits. Main thread only.
class ConsentState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool given READ given NOTIFY givenChanged)

public:
    static constexpr int version = 1;
    static constexpr const char* key = "sorvel.proto.consent.journal";
    // The terminal's line when a refusal closes the application.
    static constexpr const char* declinedLine =
        "SORVEL закрылся: на первом экране выбрано «Не согласен», а без согласия на журнал действий "
        "приложение не работает. Ничего не сохранено: при следующем запуске этот экран покажется снова.";

    static ConsentState& shared();

    [[nodiscard]] bool given() const { return m_given; }

    // Stores the consent, journals it, records the milestone and starts the journal upload.
    Q_INVOKABLE void accept();

    // The screen's actions, with their sounds.
    Q_INVOKABLE void toggledAgreement();
    Q_INVOKABLE void begin();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void revealJournal();
    Q_INVOKABLE void openPrivacyPolicy();

    // What ends the application after a refusal (tests replace it).
    std::function<void()> quit;
    // The session bus the reveal asks the file manager on (tests pass a private one).
    QDBusConnection bus = QDBusConnection::sessionBus();

Q_SIGNALS:
    void givenChanged();

private:
    ConsentState();

    bool m_given = false;
};

} // namespace sorvel::proto
