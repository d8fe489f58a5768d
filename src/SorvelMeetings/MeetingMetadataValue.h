#pragma once

#include <QString>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <variant>
#include <vector>

namespace sorvel::meetings {

// Any JSON value of a meeting's free metadata, stored as it came. An int 1 and a double 1 differ.
class MeetingMetadataValue {
public:
    using Object = std::map<QString, MeetingMetadataValue>;
    using Array = std::vector<MeetingMetadataValue>;
    struct Null {
        friend bool operator==(Null, Null) = default;
    };
    using Value = std::variant<QString, qint64, double, bool, Array, Object, Null>;

    MeetingMetadataValue()
        : m_value(Null{}) {}
    MeetingMetadataValue(Value value)
        : m_value(std::move(value)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    friend bool operator==(const MeetingMetadataValue&, const MeetingMetadataValue&) = default;

private:
    Value m_value;
};

// Read as the first kind that fits: null, boolean, 64-bit integer, number, string, array,
// object; so a whole number beyond 64 bits reads as a double. Written back as the same JSON value.
void to_json(nlohmann::json& json, const MeetingMetadataValue& value);
void from_json(const nlohmann::json& json, MeetingMetadataValue& value);

} // namespace sorvel::meetings
