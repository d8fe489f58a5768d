#pragma once

#include <QtGlobal>

namespace sorvel::proto::Contrast {

// WCAG 2.0 relative luminance of 0xRRGGBB.
double luminance(quint32 rgb);
double ratio(double luminanceA, double luminanceB);
double ratio(quint32 a, quint32 b);
// alpha·a + (1 − alpha)·b per channel, rounded half away from zero.
quint32 blend(quint32 a, quint32 over, double alpha);
// The colour unchanged when it reaches the target; else the first blend toward black (a darker
// colour) or white, in steps of 0.02 below 1, that does; else the pure direction colour.
quint32 readable(quint32 color, quint32 on, double target);

} // namespace sorvel::proto::Contrast
