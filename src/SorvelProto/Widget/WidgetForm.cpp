/*
 * Maps each widget form to its stored title and back, with a separate default for a preference
 * that was never written.
 */
#include "Widget/WidgetForm.h"

namespace sorvel::proto::widgetForm {

QString rawValue(WidgetForm form) {
    switch (form) {
    case WidgetForm::notch:
        return QStringLiteral("У выреза");
    case WidgetForm::floating:
        return QStringLiteral("Плавающий");
    case WidgetForm::status:
        return QStringLiteral("В строке меню");
    }
    return {};
}

std::optional<WidgetForm> fromRawValue(const QString& raw) {
    // Searching through rawValue keeps both directions in agreement; a form left out of `all`
    // could never be read back.
    for (WidgetForm form : all)
        if (rawValue(form) == raw) return form;
    return std::nullopt;
}

std::optional<WidgetForm> restored(const std::optional<QString>& stored) {
    if (!stored) return WidgetForm::floating;
    return fromRawValue(*stored);
}

} // namespace sorvel::proto::widgetForm
