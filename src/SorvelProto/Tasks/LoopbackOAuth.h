#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::proto {

// The OAuth 2 authorisation-code grant with PKCE as a desktop program does it: the provider's page
// in the browser, the redirect caught on 127.0.0.1 at a port the system picks. It knows no
// provider. Main thread.
class LoopbackOAuth : public QObject {
    Q_OBJECT

public:
    class Failure final : public SorvelError {
    public:
        enum class Kind { denied, noPort };
        explicit Failure(Kind kind, QString text = {})
            : m_kind(kind)
            , m_text(std::move(text)) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] const QString& text() const { return m_text; }
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("SorvelProto.LoopbackOAuth.Failure");
        }
        [[nodiscard]] QString traceText() const override {
            return m_kind == Kind::noPort ? QStringLiteral("noPort") : QStringLiteral("denied: ") + m_text;
        }

    private:
        Kind m_kind;
        QString m_text;
    };

    struct Client {
        std::function<void(const QUrl&)> openUrl;
        // How long the browser is waited for.
        std::chrono::milliseconds wait{std::chrono::minutes(5)};
    };

    // The redirect's code and the redirect URI it came to.
    struct Grant {
        QString code;
        QString redirect;
    };

    explicit LoopbackOAuth(Client client, QObject* parent = nullptr);
    ~LoopbackOAuth() override;

    // 64 characters of the 66 unreserved ones, drawn from the system's secure generator.
    static QString verifier();
    // The same from a source of random bytes: a byte of 198 or more is drawn again, so each
    // character is equally likely.
    static QString verifier(const std::function<quint8()>& nextByte);
    // S256: SHA-256, then unpadded Base64url.
    static QString challenge(const QString& verifier);
    // 32 random bytes as unpadded Base64url.
    static QString state();
    // The one answer every connection gets.
    static QByteArray page();
    // Values percent-encoded with only letters, marks and numbers left literal.
    static QByteArray formBody(const QList<std::pair<QString, QString>>& fields);

    // POSTs the fields form-encoded; the answer's JSON object (empty when it is none).
    static QCoro::Task<QJsonObject> form(QUrl address, QList<std::pair<QString, QString>> fields);

    // Opens the page that `build` makes of the redirect URI and the state, and waits for the
    // redirect. Ends in "Отказ: timeout" after the wait, or when stop() is called.
    QCoro::Task<Grant>
    authorize(std::function<std::optional<QUrl>(const QString& redirect, const QString& state)> build);
    // Ends the listener and the pending wait.
    void stop();
    [[nodiscard]] bool listening() const { return m_listener != nullptr; }
    [[nodiscard]] quint16 port() const;

    // One request's text, as the first read of a connection gave it.
    void handle(const QByteArray& request);

Q_SIGNALS:
    void waitEnded();

private:
    struct Wait {
        QString state;
        bool done = false;
        std::optional<QString> code;
        std::exception_ptr error;
    };
    void end(const std::shared_ptr<Wait>& wait, std::optional<QString> code, std::exception_ptr error);

    Client m_client;
    QPointer<QTcpServer> m_listener;
    std::shared_ptr<Wait> m_pending;
};

} // namespace sorvel::proto
