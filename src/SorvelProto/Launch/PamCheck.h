#pragma once

#include <QByteArray>
#include <QString>

namespace sorvel::proto {

// The computer's own password check through PAM: the user's password against the service
// "sorvel" when a packager installed /etc/pam.d/sorvel, else "other". Blocking (a wrong password
// can take seconds): run off the main thread.
namespace PamCheck {

// The service named above.
QString service();
// The account the application runs as.
QString userName();
// Whether a check can start for this user at all.
bool available(const QString& service, const QString& user);
// pam_authenticate then pam_acct_mgmt; PAM_SUCCESS (0) or the first failure's code. Answers the
// password prompt with `password`, which it wipes before it returns.
int check(const QString& service, const QString& user, QByteArray& password);

} // namespace PamCheck
} // namespace sorvel::proto
