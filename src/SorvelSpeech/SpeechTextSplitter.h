#pragma once

#include <QString>
#include <QStringList>

namespace sorvel::speech {

// Cuts a text into the pieces the engine generates one call each: sentences joined while they fit
// the budget, a heavy sentence cut after its clause breaks, then between words. Budgets compare
// spoken weight: 7 for each numeric character (a digit takes several syllables), 1 for any other.
// Characters are grapheme clusters. Pure.
namespace SpeechTextSplitter {

QStringList pieces(const QString& text, int budget);
int weight(QStringView text);

} // namespace SpeechTextSplitter
} // namespace sorvel::speech
