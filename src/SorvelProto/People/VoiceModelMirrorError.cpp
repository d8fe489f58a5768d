#include "VoiceModelMirrorError.h"

namespace sorvel::proto::VoiceModelMirror {

QString MirrorError::errorDescription() const {
    using Inner = mirror::ModelMirrorError::Case;
    switch (m_case) {
    case Case::incomplete:
        return QStringLiteral("Модель голосов приехала не целиком.");
    case Case::loadFailed:
        return QStringLiteral("Модель голосов не загрузилась.");
    case Case::mirror:
        switch (m_mirror->kind()) {
        case Inner::checksumMismatch:
        case Inner::archiveBroken:
            return QStringLiteral("Модель голосов скачалась повреждённой.");
        case Inner::notEnoughSpace:
            return QStringLiteral("Не хватает места на диске для модели голосов.");
        default:
            return QStringLiteral("Зеркало не отдало модель голосов.");
        }
    case Case::notReady:
        return QStringLiteral("Зеркало пока не отдаёт модель голосов.");
    }
    return {};
}

QString MirrorError::traceDescription() const {
    switch (m_case) {
    case Case::incomplete:
        return QStringLiteral("в архиве нет ") + m_text;
    case Case::loadFailed:
        return QStringLiteral("sherpa-onnx не поднял модель: ") + m_text + QLatin1Char(' ') +
               QString::number(m_code);
    case Case::mirror:
        return m_mirror->traceDescription();
    case Case::notReady:
        return QStringLiteral("в манифесте нет роли model");
    }
    return {};
}

} // namespace sorvel::proto::VoiceModelMirror
