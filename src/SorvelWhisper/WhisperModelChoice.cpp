/*
 * Maps a list of supported variants to a model name, with turbo preferred when both known variants
 * are listed and also used when neither is.
 */
#include "WhisperModelChoice.h"

#include <QFile>

namespace sorvel::whisper {

QString WhisperModelChoice::model(const QStringList& supportedVariants) {
    if (supportedVariants.contains(QStringLiteral("openai_whisper-large-v3-v20240930_turbo")))
        return QStringLiteral("large-v3-v20240930_turbo");
    if (supportedVariants.contains(QStringLiteral("openai_whisper-large-v3-v20240930_626MB")))
        return QStringLiteral("large-v3-v20240930_626MB");
    return QStringLiteral("large-v3-v20240930_turbo");
}

QString WhisperModelChoice::model(const QString& /*device*/) {
    return model(QStringList{});
}

QString WhisperModelChoice::deviceName() {
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (file.open(QIODevice::ReadOnly)) {
        // The name is trimmed because the file's text may end in a newline; a blank result falls
        // through to the default.
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("linux-x64");
}

} // namespace sorvel::whisper
