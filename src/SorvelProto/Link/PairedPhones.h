#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The addresses phones completed a handshake from with the current code, the latest last. They are
// kept in the data folder (mode 0600, one atomic replace) under a mark of the code they paired
// with, so a restart does not unpair them and a new code does. The mark is random, made with each
// new code and kept beside the code in the settings: the file tells nothing of the code. A list
// of the older form, marked by a digest of its code, is still taken in and written anew at once.
// Each load sweeps the temporaries of a killed save, makes the file and its folder the user's alone
// again, and reads nothing but a regular file of a bounded size.
class PairedPhones {
public:
    static constexpr int most = 8;
    static constexpr qint64 largestFile = 64 * 1024;

    [[nodiscard]] static QString path();

    // The stored list when it belongs to the code; none otherwise.
    void load(const QString& code);
    // A phone completed a handshake from the address; stored when the list changes.
    void remember(const QHostAddress& address);
    // A new code: a new mark, and nobody is paired, on disk too.
    void forget();

    [[nodiscard]] bool contains(const QHostAddress& address) const { return m_addresses.contains(address); }
    [[nodiscard]] const QList<QHostAddress>& addresses() const { return m_addresses; }

private:
    void save();

    QList<QHostAddress> m_addresses;
    std::optional<QString> m_mark;
};

} // namespace sorvel::proto
