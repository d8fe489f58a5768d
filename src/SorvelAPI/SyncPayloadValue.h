#pragma once

#include <QString>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <variant>
#include <vector>

namespace sorvel::api {

// Any JSON value of a change's free-form payload. Numbers are doubles, whole ones too.
class SyncPayloadValue {
public:
    using Object = std::map<QString, SyncPayloadValue>;
    using Array = std::vector<SyncPayloadValue>;
    struct Null {
        friend bool operator==(Null, Null) = default;
    };
    // In the declared order of the cases.
    using Value = std::variant<QString, double, bool, Object, Array, Null>;

    SyncPayloadValue()
        : m_value(Null{}) {}
    SyncPayloadValue(Value value)
        : m_value(std::move(value)) {}

    static SyncPayloadValue string(QString text) { return Value(std::move(text)); }
    static SyncPayloadValue number(double number) { return Value(number); }
    static SyncPayloadValue boolean(bool flag) { return Value(flag); }
    static SyncPayloadValue object(Object members) { return Value(std::move(members)); }
    static SyncPayloadValue array(Array elements) { return Value(std::move(elements)); }
    static SyncPayloadValue null() { return Value(Null{}); }

    [[nodiscard]] const Value& value() const { return m_value; }

    friend bool operator==(const SyncPayloadValue&, const SyncPayloadValue&) = default;

private:
    Value m_value;
};

// Read as the first kind that fits: null, boolean, number, string, object, array.
void to_json(nlohmann::json& json, const SyncPayloadValue& value);
void from_json(const nlohmann::json& json, SyncPayloadValue& value);

} // namespace sorvel::api
