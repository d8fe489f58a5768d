#pragma once

#include <QString>
#include <map>
#include <optional>

namespace sorvel::whisper::OnnxMetadata {

// The metadata_props of an ONNX model file, read from the top level of its protobuf without
// loading the graph (length-delimited fields are skipped by seeking). Nothing when the file
// cannot be read or is not a well-formed model.
std::optional<std::map<QString, QString>> read(const QString& path);

} // namespace sorvel::whisper::OnnxMetadata
