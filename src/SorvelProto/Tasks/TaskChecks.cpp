#include "SorvelProto/Tasks/TaskChecks.h"

#include "SorvelProto/Tasks/TaskJson.h"

#include <QStringList>
#include <algorithm>

namespace sorvel::proto {

using Json = nlohmann::json;

QString taskKey(qint64 item, const QString& text) {
    return QString::number(item) + QLatin1Char('|') + text.trimmed();
}

TaskChecks::TaskChecks()
    : m_file(fileName, pathVariable, QStringLiteral("отметки задач: ")) {
    restore();
}

void TaskChecks::reopen() {
    m_marked.clear();
    m_file = TaskFile(fileName, pathVariable, QStringLiteral("отметки задач: "));
    restore();
    Q_EMIT markedChanged();
}

void TaskChecks::restore() {
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes) return;
    QList<QString> keys;
    // Written compact: after damage a key is found again at the comma before it.
    const bool damaged = m_file.decode(*bytes, false, {",\"", 1, &StoreSalvage::beginsText}, &keyFrom, keys,
                                       QStringLiteral("Отметки задач были повреждены"), QStringLiteral("отметок: %1"));
    m_marked = QSet<QString>(keys.cbegin(), keys.cend());
    if (damaged) m_file.write(encode(m_marked));
}

TaskChecks& TaskChecks::shared() {
    static TaskChecks* checks = new TaskChecks;
    return *checks;
}

QByteArray TaskChecks::encode(const QSet<QString>& marked) {
    // Sorted, so the same ticks always write the same file.
    QStringList keys(marked.begin(), marked.end());
    std::sort(keys.begin(), keys.end());
    Json array = Json::array();
    for (const QString& key : keys) array.push_back(key);
    return TaskJson::compact(array);
}

QString TaskChecks::keyFrom(const nlohmann::json& key) {
    if (!key.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected a string"));
    return key.get<QString>();
}

QSet<QString> TaskChecks::decode(const QByteArray& bytes) {
    const Json array = TaskJson::parse(bytes);
    if (!array.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected an array"));
    QSet<QString> keys;
    for (const Json& key : array) keys.insert(keyFrom(key));
    return keys;
}

void TaskChecks::set(qint64 item, const QString& text, bool done) {
    const QString k = key(item, text);
    const bool changed = done ? !m_marked.contains(k) : m_marked.contains(k);
    if (done)
        m_marked.insert(k);
    else
        m_marked.remove(k);
    m_file.write(encode(m_marked));
    if (changed) Q_EMIT markedChanged();
}

} // namespace sorvel::proto
