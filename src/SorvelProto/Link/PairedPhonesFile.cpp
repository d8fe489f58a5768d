#include "SorvelProto/Link/PairedPhonesFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::proto::PairedPhonesFile {

std::optional<Stored> decode(const QByteArray& bytes, int most, QString* why) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (why) *why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
        return std::nullopt;
    }
    const QJsonObject list = document.object();
    Stored stored;
    if (list.contains(QStringLiteral("mark"))) stored.mark = list.value(QStringLiteral("mark")).toString();
    if (list.contains(QStringLiteral("code"))) stored.code = list.value(QStringLiteral("code")).toString();
    for (const QJsonValue& value : list.value(QStringLiteral("addresses")).toArray()) {
        const QHostAddress address(value.toString());
        if (!address.isNull() && !stored.addresses.contains(address) && stored.addresses.size() < most)
            stored.addresses.append(address);
    }
    return stored;
}

QByteArray encode(const QString& mark, const QList<QHostAddress>& addresses) {
    QJsonArray list;
    for (const QHostAddress& address : addresses)
        list.append(address.toString());
    return QJsonDocument(QJsonObject{{QStringLiteral("mark"), mark}, {QStringLiteral("addresses"), list}})
        .toJson(QJsonDocument::Compact);
}

} // namespace sorvel::proto::PairedPhonesFile
