#include "UserDefaults.h"

#include "SorvelStorage.h"

#include <QDateTime>
#include <QIODevice>
#include <nlohmann/json.hpp>

namespace sorvel::UserDefaults {
namespace {

using nlohmann::ordered_json;

ordered_json toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return {{"$date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    case QMetaType::QByteArray:
        return {{"$data", value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        ordered_json array = ordered_json::array();
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        ordered_json object = ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    default:
        return value.toString().toStdString();
    }
}

QVariant fromJson(const ordered_json& json) {
    switch (json.type()) {
    case ordered_json::value_t::null:
        return QVariant();
    case ordered_json::value_t::boolean:
        return json.get<bool>();
    case ordered_json::value_t::number_integer: {
        const auto number = json.get<qint64>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return qlonglong(number);
    }
    case ordered_json::value_t::number_unsigned: {
        const auto number = json.get<quint64>();
        if (number <= quint64(std::numeric_limits<int>::max())) return int(number);
        return qulonglong(number);
    }
    case ordered_json::value_t::number_float:
        return json.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& item : json)
            list.append(fromJson(item));
        return list;
    }
    case ordered_json::value_t::object: {
        if (json.size() == 1 && json.contains("$date") && json["$date"].is_string())
            return QDateTime::fromString(QString::fromStdString(json["$date"].get<std::string>()),
                                         Qt::ISODateWithMs);
        if (json.size() == 1 && json.contains("$data") && json["$data"].is_string())
            return QByteArray::fromBase64(QByteArray::fromStdString(json["$data"].get<std::string>()));
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        return map;
    }
    default:
        return QVariant();
    }
}

bool readFile(QIODevice& device, QSettings::SettingsMap& map) {
    return decode(device.readAll(), map);
}

bool writeFile(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray bytes = encode(map);
    return device.write(bytes) == bytes.size();
}

} // namespace

QByteArray encode(const QSettings::SettingsMap& map) {
    ordered_json object = ordered_json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = toJson(it.value());
    return QByteArray::fromStdString(object.dump(2)) + '\n';
}

bool decode(const QByteArray& bytes, QSettings::SettingsMap& map) {
    if (bytes.trimmed().isEmpty()) return true;
    const auto json = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    for (auto it = json.begin(); it != json.end(); ++it)
        map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
    return true;
}

QSettings::Format format() {
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readFile, writeFile);
    return registered;
}

QString pathForSuite(const QString& suiteName) {
    return storage::Xdg::configHome() + QLatin1Char('/') + suiteName + QStringLiteral(".json");
}

std::unique_ptr<QSettings> suite(const QString& suiteName) {
    return std::make_unique<QSettings>(pathForSuite(suiteName), format());
}

std::unique_ptr<QSettings> standard() {
    return suite(storage::SorvelStorage::current().bundleIdentifier());
}

} // namespace sorvel::UserDefaults
