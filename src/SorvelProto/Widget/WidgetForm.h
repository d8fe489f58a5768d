#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The three forms of the recording widget; the raw value is also the title shown and what the
// form preference stores.
enum class WidgetForm { notch, floating, status };

namespace widgetForm {

inline const QString key = QStringLiteral("sorvel.proto.widget.form");

QString rawValue(WidgetForm form);
// Exactly the three titles; anything else is nothing.
std::optional<WidgetForm> fromRawValue(const QString& raw);
// The form the user chose last, from the stored text: absent is floating, any text that names
// no form ("" included) is none.
std::optional<WidgetForm> restored(const std::optional<QString>& stored);
inline const QList<WidgetForm> all{WidgetForm::notch, WidgetForm::floating, WidgetForm::status};

} // namespace widgetForm

} // namespace sorvel::proto
