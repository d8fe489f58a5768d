#include "SorvelProto/Link/PairedPhones.h"

#include "Journal/Trace.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::proto {

namespace {

// Which code a stored list belongs to, without the code itself.
QString codeMark(const QString& code) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("sorvel-link-paired:") + code.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
}

} // namespace

QString PairedPhones::path() {
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Link/paired.json");
}

void PairedPhones::load(const QString& code) {
    m_addresses.clear();
    const QString stored = path();
    AtomicFile::sweep(stored);
    QFile file(stored);
    if (!file.exists()) return;
    // A few addresses: anything much larger is not ours.
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly)) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("связка: список сопряжённых телефонов не прочитан"));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Phones pair again; the file is replaced at the next pairing.
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("связка: список сопряжённых телефонов не разобран - ") +
                         error.errorString());
        return;
    }
    const QJsonObject list = document.object();
    // Paired with another code: paired no more.
    if (list.value(QStringLiteral("code")).toString() != codeMark(code)) return;
    for (const QJsonValue& value : list.value(QStringLiteral("addresses")).toArray()) {
        const QHostAddress address(value.toString());
        if (!address.isNull() && !m_addresses.contains(address) && m_addresses.size() < most)
            m_addresses.append(address);
    }
}

void PairedPhones::remember(const QHostAddress& address, const QString& code) {
    if (!m_addresses.isEmpty() && m_addresses.constLast() == address) return;
    m_addresses.removeAll(address);
    m_addresses.append(address);
    if (m_addresses.size() > most) m_addresses.removeFirst();
    save(code);
}

void PairedPhones::forget(const QString& code) {
    m_addresses.clear();
    save(code);
}

void PairedPhones::save(const QString& code) const {
    QJsonArray addresses;
    for (const QHostAddress& address : m_addresses)
        addresses.append(address.toString());
    const QJsonObject list{{QStringLiteral("code"), codeMark(code)},
                           {QStringLiteral("addresses"), addresses}};
    AtomicFile::Options options;
    options.mode = 0600;
    options.folderMode = 0700;
    try {
        AtomicFile::write(path(), QJsonDocument(list).toJson(QJsonDocument::Compact), options);
    } catch (...) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("связка: список сопряжённых телефонов не сохранён - ") +
                         describe(std::current_exception()));
    }
}

} // namespace sorvel::proto
