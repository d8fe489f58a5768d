#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::whisper::OnnxMetadata {

// The metadata_props of an ONNX model file, read from the top level of its protobuf without
// loading the graph (length-delimited fields are skipped by seeking). Nothing when the file
// cannot be read or is not a well-formed model.
std::optional<std::map<QString, QString>> read(const QString& path);

// A graph weight kept in a file beside the model (models over protobuf's 2 GB limit).
struct ExternalData {
    QString location; // relative to the model's folder
    quint64 offset = 0;
    std::optional<quint64> length;

    friend bool operator==(const ExternalData&, const ExternalData&) = default;
};

// The external weights the graph's initializers name, in file order; weight bytes are skipped by
// seeking. Nothing when the file is not a well-formed model.
std::optional<std::vector<ExternalData>> externalData(const QString& path);

} // namespace sorvel::whisper::OnnxMetadata
