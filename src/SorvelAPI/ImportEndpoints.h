#pragma once

#include "APIEndpoint.h"
#include "ImportRecords.h"

#include <QByteArray>
#include <optional>

namespace sorvel::api {

namespace ImportAPITimeouts {
inline constexpr double enqueue = 30;
inline constexpr double fileUpload = 180;
} // namespace ImportAPITimeouts

// A file to import, held whole in memory: meant for small files. The graph is sent only when
// present and not empty; an empty media type goes as "application/octet-stream".
struct ImportFileRequest {
    QString filename;
    QString mimeType;
    QByteArray data;
    std::optional<QString> graphID;

    friend bool operator==(const ImportFileRequest&, const ImportFileRequest&) = default;
};

struct ImportURLRequest {
    QString url;
    std::optional<QString> graphID;
    std::optional<QString> displayName;

    friend bool operator==(const ImportURLRequest&, const ImportURLRequest&) = default;
};
void to_json(nlohmann::json& json, const ImportURLRequest& request);

struct ImportTextRequest {
    QString text;
    std::optional<QString> graphID;
    std::optional<QString> displayName;

    friend bool operator==(const ImportTextRequest&, const ImportTextRequest&) = default;
};
void to_json(nlohmann::json& json, const ImportTextRequest& request);

// The import service's requests under "/api/imports", bearer with one refresh after a 401.
// Nothing is validated: the server's answer decides.
namespace ImportEndpoints {

// Multipart: the "graph_id" field when kept, then the "file" part; the Content-Type header names
// the same boundary. MultipartFormDataError for a line break in the file name or media type.
APIEndpoint<ImportJobResponse> importFile(const ImportFileRequest& request, const QString& boundary);
APIEndpoint<ImportJobResponse> importURL(const ImportURLRequest& request);
APIEndpoint<ImportJobResponse> importText(const ImportTextRequest& request);
// "limit", then "cursor" when given and not empty.
APIEndpoint<ImportPageResponse> queue(int limit, const std::optional<QString>& cursor);
APIEndpoint<ImportPageResponse> history(int limit, const std::optional<QString>& cursor);
// "/api/imports/<id>/progress", the id one escaped segment; APIError::transport for an empty,
// ".", ".." or control-character id.
QString progressPath(const QString& importID);
// "Boundary-" and a new upper-case UUID.
QString makeBoundary();

} // namespace ImportEndpoints
} // namespace sorvel::api
