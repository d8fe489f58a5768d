#pragma once

#include "SorvelProto/Design/ProtoTheme.h"
#include "SorvelProto/Design/Tone.h"

#include <QColor>

namespace sorvel::proto {

// The shared colours of the current theme, computed at every read. Each value also exists as a
// pure function of a theme, which is what the tests use.
namespace PaletteStore {
QColor trim();
QColor laneCard();
quint32 laneTextRGB();
bool laneIsLight();
QColor laneBackground();
QColor laneRule();
QColor laneHover();

QColor trim(const ProtoTheme& theme);
// The card colour's Display P3 components: og, or bg turned 2° in hue, 0.04 more saturated
// and 0.14 darker.
Tone::Components laneCardComponents(const ProtoTheme& theme);
QColor laneCard(const ProtoTheme& theme);
quint32 laneTextRGB(const ProtoTheme& theme);
bool laneIsLight(const ProtoTheme& theme);

// The lane's own colours, bg moved through its tone with saturation and lightness clamped: the
// background (bg itself), the rule under rows and bars (3° on, 0.08 more saturated, 0.23 darker)
// and the hover fill (1° on, 0.06 less saturated, 0.03 lighter).
Tone::Components laneBackgroundComponents(const ProtoTheme& theme);
Tone::Components laneRuleComponents(const ProtoTheme& theme);
Tone::Components laneHoverComponents(const ProtoTheme& theme);
QColor laneBackground(const ProtoTheme& theme);
QColor laneRule(const ProtoTheme& theme);
QColor laneHover(const ProtoTheme& theme);
} // namespace PaletteStore

} // namespace sorvel::proto
