/*
 * Turns the account state into what the sign-in screen shows and sends the user's actions back to
 * AuthState. Its phase, step and busy signals lead to update, which gathers the facts, derives a
 * Picture and signals if it differs. Changes of the two code fields take another path: once a
 * complete code stands in the field on show, it is submitted without a button. Mode and toggles
 * are kept here and handed over on submit.
 */
#include "SignInScreenModel.h"

#include "AccountServices.h"
#include "AuthState.h"
#include "Journal/Trace.h"
#include "SorvelStorage/UserDefaults.h"

#include <QTextBoundaryFinder>

namespace sorvel::proto {

SignInScreenModel::Picture SignInScreenModel::picture(const Facts& facts) {
    Picture picture;
    // A pending deletion outranks the code step, and the form is what remains when neither holds.
    picture.content = facts.deletionPending ? Content::deletion
                      : facts.codeStep      ? Content::code
                                            : Content::form;
    picture.failureBox = facts.signInFailed;
    // The failure box wins: the two never show together.
    picture.deletionNotice = facts.deletionNotice && !facts.signInFailed;
    picture.primaryEnabled = !facts.busy;
    return picture;
}

QString SignInScreenModel::title(Mode mode, bool signedInHere) {
    // The greeting depends on earlier sign-ins in sign-in mode; registration ignores the flag.
    if (mode == Mode::signUp) return QStringLiteral("Регистрация");
    return signedInHere ? QStringLiteral("С возвращением") : QStringLiteral("Добро пожаловать");
}

QString SignInScreenModel::contentName(Content content) {
    switch (content) {
    case Content::form:
        return QStringLiteral("form");
    case Content::code:
        return QStringLiteral("code");
    case Content::deletion:
        return QStringLiteral("deletion");
    }
    return {};
}

bool SignInScreenModel::completesCode(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Stops at 7 at the latest, so a long pasted text isn't walked to its end: 7 already differs
    // from 6.
    while (finder.toNextBoundary() != -1 && count <= 6)
        ++count;
    return count == 6;
}

SignInScreenModel::SignInScreenModel(QObject* parent)
    : SignInScreenModel(AuthState::shared(), parent) {}

// The AuthState is held by reference and must outlive the model. The signed-in-before flag is read
// once here, so the greeting doesn't change while the screen is open.
SignInScreenModel::SignInScreenModel(AuthState& auth, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_signedInHere(UserDefaults::standard()->value(QLatin1String(AuthState::signedInHereKey)).toBool()) {
    connect(&m_auth, &AuthState::phaseChanged, this, &SignInScreenModel::update);
    connect(&m_auth, &AuthState::stepsChanged, this, &SignInScreenModel::update);
    connect(&m_auth, &AuthState::busyChanged, this, &SignInScreenModel::update);
    connect(&m_auth, &AuthState::codeInputChanged, this, &SignInScreenModel::codeChanged);
    connect(&m_auth, &AuthState::deletionCodeInputChanged, this, &SignInScreenModel::deletionCodeChanged);
    // The signals report later changes only, so the state at creation has to be read here.
    update();
}

void SignInScreenModel::update() {
    const Picture next = picture({.deletionPending = m_auth.deletionPending().has_value(),
                                  .codeStep = m_auth.awaitingCode(),
                                  .signInFailed = m_auth.phase().kind == AppPhase::Case::signInFailed,
                                  .deletionNotice = m_auth.deletionNotice().has_value(),
                                  .busy = m_auth.busy()});
    // Several signals can follow one account action. Comparing whole pictures keeps those that
    // alter nothing visible from reaching the view.
    if (next == m_picture) return;
    m_picture = next;
    Q_EMIT pictureChanged();
}

void SignInScreenModel::setMode(Mode mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

QString SignInScreenModel::modeName() const {
    return m_mode == Mode::signUp ? QStringLiteral("signUp") : QStringLiteral("signIn");
}

void SignInScreenModel::setModeName(const QString& name) {
    // A name other than "signUp" selects signing in, so an unknown one isn't rejected.
    setMode(name == QLatin1String("signUp") ? Mode::signUp : Mode::signIn);
}

void SignInScreenModel::setRemember(bool remember) {
    if (remember == m_remember) return;
    m_remember = remember;
    Q_EMIT rememberChanged();
}

void SignInScreenModel::setAgreed(bool agreed) {
    if (agreed == m_agreed) return;
    m_agreed = agreed;
    Q_EMIT agreedChanged();
}

void SignInScreenModel::submit() {
    if (m_mode == Mode::signUp)
        m_auth.signUp(m_remember, m_agreed);
    else
        m_auth.signIn(m_remember, m_agreed);
}

void SignInScreenModel::codeChanged() {
    // The content check keeps text set while another content is showing from being sent. After a
    // failed code, editing back to six characters sends again, as each change is tested afresh.
    if (m_picture.content == Content::code && completesCode(m_auth.codeInput())) m_auth.confirmCode();
}

void SignInScreenModel::deletionCodeChanged() {
    // Six characters aren't enough here: once the code can no longer cancel the deletion, typing
    // one sends nothing.
    if (m_picture.content == Content::deletion && m_auth.codeCancellable() &&
        completesCode(m_auth.deletionCodeInput()))
        m_auth.cancelDeletion();
}

void SignInScreenModel::toggleRemember() {
    // Going through the setter emits rememberChanged, which bindings need. The click is optional
    // and skipped when no sound hook is set.
    setRemember(!m_remember);
    if (const auto& tap = AccountHooks::shared().tapSound) tap(QStringLiteral("tap_click"));
}

void SignInScreenModel::toggleAgreed() {
    setAgreed(!m_agreed);
    if (const auto& tap = AccountHooks::shared().tapSound) tap(QStringLiteral("tap_click"));
}

void SignInScreenModel::signInWithSameAddress() {
    // Copied before cancelCode and written back after it, so the address survives even if ending
    // the code step clears the field.
    const QString email = m_auth.email();
    m_auth.cancelCode();
    m_auth.setEmail(email);
    Trace::write(Trace::Kind::action, QStringLiteral("аккаунт: из шага кода - ко входу с тем же адресом"));
    // Signals only if the mode differs, so someone who was already signing in sees no mode change.
    setMode(Mode::signIn);
}

} // namespace sorvel::proto
