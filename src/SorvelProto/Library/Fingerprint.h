#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>
#include <string>
#include <string_view>

namespace sorvel::proto {

// Gathers the UTF-8 of a text to fingerprint and digests it: two seeded hashes, a change
// detector rather than a defence against forgery, and many times cheaper than a cryptographic
// digest over every line of a library.
class Fingerprint {
public:
    Fingerprint();

    Fingerprint& operator<<(std::string_view utf8);
    Fingerprint& operator<<(QStringView text);
    Fingerprint& operator<<(char c);
    Fingerprint& operator<<(int number);
    // The text so far as a 16-byte digest.
    [[nodiscard]] QByteArray digest() const;

private:
    std::string m_bytes;
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace sorvel::proto
