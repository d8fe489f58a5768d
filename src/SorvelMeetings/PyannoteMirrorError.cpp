/*
 * Words each install error twice: errorDescription gives the user a sentence without technical
 * detail, and description adds the stored text or the mirror client's own trace for the journal.
 */
#include "PyannoteMirrorError.h"

namespace sorvel::meetings::PyannoteMirror {

QString MirrorError::errorDescription() const {
    using Inner = mirror::ModelMirrorError::Case;
    switch (m_case) {
    case Case::incomplete:
        return QStringLiteral("Модели разделения голосов приехали не целиком.");
    case Case::transfer:
        return QStringLiteral("Модели разделения голосов не скачались.");
    case Case::mirror:
        // The optional is read unchecked: the constructor is private, and the one factory that
        // sets this case also fills m_mirror. A new way of making the case must do the same.
        switch (m_mirror->kind()) {
        case Inner::checksumMismatch:
        case Inner::archiveBroken:
            return QStringLiteral("Модели разделения голосов скачались повреждёнными.");
        case Inner::notEnoughSpace:
            return QStringLiteral("Не хватает места на диске для моделей разделения голосов.");
        // Mirror kinds not listed above, later additions included, get this general text.
        default:
            return QStringLiteral("Зеркало не отдало модели разделения голосов.");
        }
    case Case::noInstallDirectory:
        return QStringLiteral("Некуда положить модели разделения голосов.");
    case Case::notReady:
        return QStringLiteral("Зеркало пока не отдаёт модели разделения голосов.");
    }
    return {};
}

QString MirrorError::description() const {
    switch (m_case) {
    case Case::incomplete:
        // With "segmentation/segmentation.onnx" stored, this gives "в архиве нет
        // segmentation/segmentation.onnx".
        return QStringLiteral("в архиве нет ") + m_text;
    case Case::transfer:
        return QStringLiteral("загрузка не удалась: ") + m_text;
    case Case::mirror:
        return m_mirror->traceDescription();
    case Case::noInstallDirectory:
        return QStringLiteral("нет каталога установки");
    case Case::notReady:
        return QStringLiteral("в манифесте нет роли model");
    }
    return {};
}

} // namespace sorvel::meetings::PyannoteMirror
