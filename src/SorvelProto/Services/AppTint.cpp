/*
 * Picks an accent colour from an icon and remembers it by key. color() looks in the cache first
 * and calls dominantColor() only on a miss with an icon at hand. The mutex guards the shared hash
 * and is not held during the analysis, so two threads may analyse the same key at once and the
 * later insert stands.
 */
#include "AppTint.h"

#include <QHash>
#include <mutex>

namespace sorvel::proto::AppTint {
namespace {
std::mutex cacheLock;
QHash<QString, QColor> cache;
} // namespace

std::optional<QColor> dominantColor(const QImage& icon) {
    if (icon.isNull()) return std::nullopt;
    const QImage small = icon.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    if (small.isNull()) return std::nullopt;
    std::optional<QColor> best;
    double bestScore = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor pixel = small.pixelColor(x, y);
            // Mostly transparent, dark or greyish pixels do not compete; if no pixel is left,
            // there is no colour.
            if (pixel.alphaF() <= 0.6) continue;
            float hue = 0, saturation = 0, brightness = 0;
            pixel.toHsv().getHsvF(&hue, &saturation, &brightness);
            if (brightness <= 0.35 || saturation <= 0.25) continue;
            const double score = double(brightness) * double(saturation);
            if (score > bestScore) {
                bestScore = score;
                // The winner is lifted a little: saturation 0.8 with brightness 0.5 scores 0.4 and
                // comes back as 0.84 and 0.72.
                best = QColor::fromHsvF(hue < 0 ? 0 : hue, std::min(1.0f, saturation * 1.05f),
                                        std::max(0.72f, brightness), 1.0f);
            }
        }
    }
    return best;
}

std::optional<QColor> color(const std::optional<QString>& key, const std::optional<QImage>& icon) {
    if (!key) return std::nullopt;
    {
        std::lock_guard lock(cacheLock);
        const auto hit = cache.constFind(*key);
        // A hit is returned even without an icon, and a different icon under the same key does not
        // replace it.
        if (hit != cache.constEnd()) return *hit;
    }
    if (!icon) return std::nullopt;
    const auto found = dominantColor(*icon);
    // A failure is not cached, so a later call with a usable icon can still succeed.
    if (!found) return std::nullopt;
    std::lock_guard lock(cacheLock);
    cache.insert(*key, *found);
    return found;
}

} // namespace sorvel::proto::AppTint
