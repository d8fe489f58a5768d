#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace sorvel::test {

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost, made with OpenSSL.
struct SelfSignedCertificate {
    QSslCertificate certificate;
    QSslKey privateKey;

    static SelfSignedCertificate generate();
};

} // namespace sorvel::test
