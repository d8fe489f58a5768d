#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace sorvel::proto {

// Whether the user agreed that the application sends its action journal: the consent version in
// the standard defaults, given for good once accepted. The consent screen asks for it at the first
// start; accepting starts the journal upload, declining says why the application will close and
// then quits. Main thread only.
class ConsentState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool given READ given NOTIFY givenChanged)
    // "Не согласен" was pressed: the screen says in the window what closing means and waits for
    // the answer.
    Q_PROPERTY(bool declining READ declining NOTIFY decliningChanged)

public:
    static constexpr int version = 1;
    static constexpr const char* key = "sorvel.proto.consent.journal";
    // The terminal's line when a refusal closes the application.
    static constexpr const char* declinedLine =
        "SORVEL закрылся: на первом экране выбрано «Не согласен», а без согласия на журнал действий "
        "приложение не работает. Ничего не сохранено: при следующем запуске этот экран покажется снова.";

    static ConsentState& shared();

    [[nodiscard]] bool given() const { return m_given; }
    [[nodiscard]] bool declining() const { return m_declining; }

    // Stores the consent, journals it, records the milestone and starts the journal upload.
    Q_INVOKABLE void accept();

    // The screen's actions, with their sounds.
    Q_INVOKABLE void toggledAgreement();
    Q_INVOKABLE void begin();
    // "Не согласен" asks first; "Закрыть SORVEL" declines (the journal line, the terminal's line,
    // the quit); "Вернуться" goes back to the question.
    Q_INVOKABLE void askDecline();
    Q_INVOKABLE void cancelDecline();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void revealJournal();
    Q_INVOKABLE void openPrivacyPolicy();

    // What ends the application after a refusal (tests replace it).
    std::function<void()> quit;
    // The session bus the reveal asks the file manager on (tests pass a private one).
    QDBusConnection bus = QDBusConnection::sessionBus();

Q_SIGNALS:
    void givenChanged();
    void decliningChanged();

private:
    ConsentState();

    bool m_given = false;
    bool m_declining = false;
};

} // namespace sorvel::proto
