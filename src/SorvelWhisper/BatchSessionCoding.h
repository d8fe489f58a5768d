#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace sorvel::whisper::BatchSessionCoding {

// The worker protocol's JSON writer: non-finite numbers become "+inf", "-inf" and "nan".
QByteArray encode(const nlohmann::json& value);
nlohmann::json prepare(const nlohmann::json& value);

// The matching reader: while a Decoding scope lives on this thread, readers of these types take
// "+inf", "-inf" and "nan" wherever a number is expected.
nlohmann::json parse(const QByteArray& bytes);

class Decoding {
public:
    Decoding();
    ~Decoding();
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    static bool active();

private:
    bool m_previous;
};

// A number field, honouring the non-finite spellings inside a Decoding scope.
double number(const nlohmann::json& object, const char* key, const QStringList& path);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key, const QStringList& path);

template <typename T>
T decode(const QByteArray& bytes) {
    Decoding scope;
    return parse(bytes).get<T>();
}

} // namespace sorvel::whisper::BatchSessionCoding
