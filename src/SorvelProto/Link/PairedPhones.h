#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace sorvel::proto {

// The addresses phones completed a handshake from with the current code, the latest last. They are
// kept in the data folder (mode 0600, one atomic replace) with a mark of the code they paired
// with, so a restart does not unpair them and a new code does; the temporaries of a killed save
// are swept at each load.
class PairedPhones {
public:
    static constexpr int most = 8;

    [[nodiscard]] static QString path();

    // The stored list when it belongs to the code; none otherwise.
    void load(const QString& code);
    // A phone completed a handshake from the address; stored when the list changes.
    void remember(const QHostAddress& address, const QString& code);
    // A new code: nobody is paired, on disk too.
    void forget(const QString& code);

    [[nodiscard]] bool contains(const QHostAddress& address) const { return m_addresses.contains(address); }
    [[nodiscard]] const QList<QHostAddress>& addresses() const { return m_addresses; }

private:
    void save(const QString& code) const;

    QList<QHostAddress> m_addresses;
};

} // namespace sorvel::proto
