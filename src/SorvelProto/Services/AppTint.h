#pragma once

#include <QColor>
#include <QImage>
#include <optional>

namespace sorvel::proto::AppTint {

// The dominant bright, saturated colour of an application's icon, cached by the application key
// for the life of the process. Any thread.
std::optional<QColor> color(const std::optional<QString>& key, const std::optional<QImage>& icon);
// The analysis behind it, without the cache.
std::optional<QColor> dominantColor(const QImage& icon);

} // namespace sorvel::proto::AppTint
