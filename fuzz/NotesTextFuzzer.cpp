// A note's text as the notes folder reads it (UTF-8, any line breaks) and searches it: the first
// byte is the query's length, the query comes next and the note's text after it. Every hit names a
// line of the note, with a snippet cut from it; folding maps each unit back into the text; stepping
// by characters stays inside the text.

#include "FuzzSupport.h"
#include "SorvelVault/VaultMarkdownDocument.h"
#include "SorvelVault/VaultSearch.h"
#include "SorvelVault/VaultText.h"
#include "SorvelVault/VaultTextFolding.h"

using namespace sorvel;
using namespace sorvel::vault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t queryBytes = std::min<std::size_t>(data[0], size - 1);
    const QString query = QString::fromUtf8(fuzz::bytes(data + 1, queryBytes));
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1 + queryBytes, size - 1 - queryBytes));

    const VaultTextFolding folding = VaultTextFolding::fold(text);
    fuzz::require(folding.origin.size() == std::size_t(folding.text.size()), "every folded unit has an origin");
    for (const int origin : folding.origin)
        fuzz::require(origin >= 0 && origin < text.size(), "a folded unit comes from the text");

    VaultNode note;
    note.url = QStringLiteral("/notes/Заметка.md");
    note.name = QStringLiteral("Заметка.md");
    // Every break the search knows ends a line, each of "\r\n" too.
    qsizetype lines = 1;
    for (const QChar c : text)
        lines += QStringView(u"\n\v\f\r\u0085\u2028\u2029").contains(c) ? 1 : 0;
    const QList<VaultSearchHit> hits =
        VaultSearch::search(query, {note}, VaultSearch::defaultResultLimit, VaultSearch::defaultFileSizeLimit,
                            [&](const QString&) { return text; });
    fuzz::require(hits.size() <= VaultSearch::defaultResultLimit, "hits stay within the limit");
    for (const VaultSearchHit& hit : hits) {
        fuzz::require(hit.url == note.url, "a hit names its note");
        fuzz::require(hit.lineNumber >= 1 && hit.lineNumber <= lines, "a hit names a line of the note");
        fuzz::require(hit.snippet.size() <= text.size() + 2, "a snippet is a piece of the note");
    }

    const qsizetype clusters = VaultText::graphemeCount(text);
    fuzz::require(clusters <= text.size(), "no more characters than units");
    const qsizetype forward = VaultText::graphemeStep(text, 0, 120);
    fuzz::require(forward >= 0 && forward <= text.size(), "a step forward stays in the text");
    const qsizetype back = VaultText::graphemeStep(text, text.size(), -3);
    fuzz::require(back >= 0 && back <= text.size(), "a step back stays in the text");

    const std::optional<QString> stamp = VaultTimestamp::normalized(text.left(64));
    if (stamp) fuzz::require(VaultTimestamp::normalized(*stamp) == stamp, "a normalised date stays as it is");
    return 0;
}
