#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class AuthState;

// The sign-in screen's own state and rules: which content shows beside the side panel, which of
// the form's notices, when the main buttons take clicks, when a typed code is complete. The view
// state (mode and the two toggles) lives here for as long as the screen does; every account action
// goes to AuthState. Main thread.
class SignInScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "form", "code" or "deletion".
    Q_PROPERTY(QString content READ contentName NOTIFY pictureChanged)
    Q_PROPERTY(bool failureShown READ failureShown NOTIFY pictureChanged)
    Q_PROPERTY(bool deletionNoticeShown READ deletionNoticeShown NOTIFY pictureChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY pictureChanged)
    // "signIn" or "signUp".
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY modeChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    // The form's title: the registration's, or a greeting for the first or a returning sign-in.
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)

public:
    enum class Content { form, code, deletion };
    enum class Mode { signIn, signUp };

    // What the screen reads of the account state.
    struct Facts {
        bool deletionPending = false;
        bool codeStep = false;
        bool signInFailed = false;
        bool deletionNotice = false;
        bool busy = false;
    };
    struct Picture {
        Content content = Content::form;
        bool failureBox = false;
        bool deletionNotice = false;
        bool primaryEnabled = true;

        friend bool operator==(const Picture&, const Picture&) = default;
    };

    static Picture picture(const Facts& facts);
    static QString contentName(Content content);
    // "С возвращением" only to someone whose account has worked on this computer before.
    static QString title(Mode mode, bool signedInHere);
    // Exactly six user-perceived characters, spaces included: the account state trims and decides.
    static bool completesCode(const QString& text);

    explicit SignInScreenModel(QObject* parent = nullptr);
    SignInScreenModel(AuthState& auth, QObject* parent = nullptr);

    [[nodiscard]] const Picture& current() const { return m_picture; }
    [[nodiscard]] QString contentName() const { return contentName(m_picture.content); }
    [[nodiscard]] bool failureShown() const { return m_picture.failureBox; }
    [[nodiscard]] bool deletionNoticeShown() const { return m_picture.deletionNotice; }
    [[nodiscard]] bool primaryEnabled() const { return m_picture.primaryEnabled; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    [[nodiscard]] QString modeName() const;
    [[nodiscard]] QString title() const { return title(m_mode, m_signedInHere); }
    void setModeName(const QString& name);
    [[nodiscard]] bool remember() const { return m_remember; }
    void setRemember(bool remember);
    [[nodiscard]] bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);

    // The form's main button and Return in the password field.
    Q_INVOKABLE void submit();
    // The toggles flip with the interface's click.
    Q_INVOKABLE void toggleRemember();
    Q_INVOKABLE void toggleAgreed();
    // Ends the code step but keeps the address, and goes back to signing in with it.
    Q_INVOKABLE void signInWithSameAddress();

Q_SIGNALS:
    void pictureChanged();
    void modeChanged();
    void rememberChanged();
    void agreedChanged();

private:
    void update();
    // Every change of a shown code field's text that makes a complete code sends it at once.
    void codeChanged();
    void deletionCodeChanged();

    AuthState& m_auth;
    Picture m_picture;
    Mode m_mode = Mode::signIn;
    bool m_remember = true;
    bool m_agreed = false;
    bool m_signedInHere = false;
};

} // namespace sorvel::proto
