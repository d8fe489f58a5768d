#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUuid>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace sorvel::whisper::BatchSessionMessageCoding {

// The one case key of an enumeration object among the known ones; other keys are ignored.
std::string caseKey(const nlohmann::json& object, std::initializer_list<const char*> cases,
                    const QStringList& path);
// The inner value of a case: must be an object (its contents are for the caller).
const nlohmann::json& caseValue(const nlohmann::json& object, const std::string& key,
                                const QStringList& path);
const nlohmann::json& member(const nlohmann::json& object, const char* key, const QStringList& path);
QString string(const nlohmann::json& object, const char* key, const QStringList& path);
// Canonical 8-4-4-4-12 text in either case, nothing else.
QUuid requestID(const nlohmann::json& object, const char* key, const QStringList& path);
// Upper-case canonical text.
QByteArray requestIDText(const QUuid& id);
// A JSON string literal as the protocol writes it: UTF-8, "/" escaped.
QByteArray quoted(const QString& text);
// Compact JSON with the protocol's non-finite spellings and escaped slashes.
QByteArray encode(const nlohmann::json& value);

} // namespace sorvel::whisper::BatchSessionMessageCoding
