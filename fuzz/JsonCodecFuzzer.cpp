// The JSON helpers every record uses: the bounded parser, the field readers and the date and UUID
// forms. The readers may only fail with DecodingError; a date read back from our own form is the
// same second.

#include "FuzzSupport.h"
#include "SorvelStorage/JsonCodec.h"

#include <QJsonValue>

#include <algorithm>
#include <vector>

using namespace sorvel;

namespace {

template <typename T>
void readField(const nlohmann::json& object, const char* key) {
    (void)fuzz::readOrNothing<DecodingError>(
        [&] { return json::field<T>(object, key, {QStringLiteral("fuzz")}); });
    (void)fuzz::readOrNothing<DecodingError>([&] { return json::optionalField<T>(object, key); });
}

// How deep a parsed value nests, walked without recursion.
int depthOf(const nlohmann::json& value) {
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *item)
            pending.push_back({&child, depth + 1});
    }
    return deepest;
}

void readDate(const QString& text) {
    const auto date = json::parseIsoDate(text);
    if (!date) return;
    fuzz::require(date->isValid() && date->timeSpec() == Qt::UTC, "a parsed date is valid and in UTC");
    if (date->date().year() < 1 || date->date().year() > 9999) return;
    // Compared in our own form: before 1970, whole seconds since then round towards zero.
    const auto again = json::parseIsoDate(json::isoDate(*date));
    fuzz::require(again && json::isoDate(*again) == json::isoDate(*date),
                  "a date reads back from our own form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    readDate(QString::fromUtf8(input));
    const auto document = json::tryParse(input);
    fuzz::require(document.has_value() == json::tryParse<nlohmann::ordered_json>(input).has_value(),
                  "both JSON forms parse alike");
    // The unbounded parser builds iteratively, so its value can be measured here: the depth scan
    // must refuse exactly what nests too deep. Its lexer ends the input at a NUL byte, which no
    // JSON text holds.
    const auto unbounded = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    fuzz::require(document.has_value() == (!unbounded.is_discarded() && depthOf(unbounded) <= json::maximumDepth &&
                                           !input.contains('\0')),
                  "the bounded parser refuses exactly what is not JSON, nests too deep or holds a NUL");
    // Readers that walk Qt's values judge a file as the others do.
    const auto qt = json::tryParseQt(input);
    fuzz::require(qt.has_value() == document.has_value(), "Qt's values come from the same judgement");
    if (!document) return 0;
    (void)document->dump();
    if (!document->is_object()) return 0;
    for (const char* key : {"a", "b", "c", "d"}) {
        readField<bool>(*document, key);
        readField<int>(*document, key);
        readField<unsigned>(*document, key);
        readField<qint64>(*document, key);
        readField<double>(*document, key);
        readField<QString>(*document, key);
        readField<QDateTime>(*document, key);
        readField<QUuid>(*document, key);
        readField<nlohmann::json>(*document, key);
    }
    return 0;
}
