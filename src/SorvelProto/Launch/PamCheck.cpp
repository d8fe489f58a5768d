/*
 * Checks a user's password through PAM. check() opens a transaction with converse() as its
 * callback; PAM calls that back for each set of prompts and gets the password through the data
 * pointer. available() opens and closes a transaction without a password. Whatever the outcome,
 * check() wipes the caller's password before returning.
 */
#include "Launch/PamCheck.h"

#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

namespace sorvel::proto::PamCheck {
namespace {

// Answers the password prompt only; anything PAM merely shows is accepted silently.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    const auto* password = static_cast<const QByteArray*>(data);
    // PAM releases the array and its texts with free(), so they must come from malloc's family.
    // Zeroed entries mean "no text", which the clean-up below relies on.
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF) {
            // available() passes no password. No earlier answer can hold text in that case, so
            // freeing the array is enough.
            if (!password) {
                std::free(answers);
                return PAM_CONV_ERR;
            }
            answers[i].resp = strndup(password->constData(), size_t(password->size()));
        } else if (style == PAM_PROMPT_ECHO_ON) {
            // Nothing here can answer a visible question (a name, a token code).
            for (int j = 0; j < i; ++j)
                if (answers[j].resp) {
                    // Copies of the password already made are wiped before their memory goes back.
                    explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            std::free(answers);
            return PAM_CONV_ERR;
        }
    }
    *responses = answers;
    // From here the answers belong to PAM; on the error returns `responses` is left untouched.
    return PAM_SUCCESS;
}

} // namespace

QString service() {
    // "other" is the service PAM itself falls back to.
    return QFileInfo::exists(QStringLiteral("/etc/pam.d/sorvel")) ? QStringLiteral("sorvel")
                                                                  : QStringLiteral("other");
}

QString userName() {
    if (const passwd* entry = ::getpwuid(::getuid())) return QString::fromLocal8Bit(entry->pw_name);
    // Reached when the user ID has no entry in the user database.
    return qEnvironmentVariable("USER");
}

bool available(const QString& serviceName, const QString& user) {
    const pam_conv conversation{&converse, nullptr};
    pam_handle_t* handle = nullptr;
    const int started = ::pam_start(serviceName.toLocal8Bit().constData(), user.toLocal8Bit().constData(),
                                    &conversation, &handle);
    if (handle) ::pam_end(handle, started);
    // True means only that a transaction could be started; no module has been asked about the
    // user.
    return started == PAM_SUCCESS;
}

int check(const QString& serviceName, const QString& user, QByteArray& password) {
    // QByteArray shares its buffer until written to. Detaching now makes the wipe below hit the
    // very bytes PAM was answered from; another copy the caller holds keeps its text.
    password.detach();
    const pam_conv conversation{&converse, &password};
    pam_handle_t* handle = nullptr;
    int result = ::pam_start(serviceName.toLocal8Bit().constData(), user.toLocal8Bit().constData(),
                             &conversation, &handle);
    if (result == PAM_SUCCESS) result = ::pam_authenticate(handle, 0);
    // A right password is not enough: the account may have expired or be barred.
    if (result == PAM_SUCCESS) result = ::pam_acct_mgmt(handle, 0);
    if (handle) ::pam_end(handle, result);
    // Wiped before clear(), which gives the buffer up.
    explicit_bzero(password.data(), size_t(password.size()));
    password.clear();
    return result;
}

} // namespace sorvel::proto::PamCheck
