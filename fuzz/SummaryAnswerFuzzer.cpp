// The summariser's answer, read leniently from its raw bytes: it never throws, and a result holds
// only trimmed, non-empty texts, is never empty, and keys its due dates by texts of its actions.

#include "FuzzSupport.h"
#include "Summary/SummaryAnswer.h"

#include <algorithm>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

bool trimmedAndFilled(const QString& text) {
    return !text.isEmpty() && text == text.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<SummaryResult> result = SummaryAnswer::read(fuzz::bytes(data, size));
    if (!result) return 0;
    fuzz::require(result->summary == result->summary.trimmed() && result->title == result->title.trimmed(),
                  "the summary and the title are trimmed");
    fuzz::require(!result->summary.isEmpty() || !result->keyPoints.isEmpty() ||
                      !result->decisions.isEmpty() || !result->actions.empty(),
                  "a result is never empty");
    for (const QStringList* texts : {&result->keyPoints, &result->decisions})
        fuzz::require(std::all_of(texts->cbegin(), texts->cend(), trimmedAndFilled),
                      "list texts are trimmed and filled");
    for (const auto& action : result->actions) {
        fuzz::require(trimmedAndFilled(action.text), "an action has a trimmed text");
        fuzz::require(!action.assignee || trimmedAndFilled(*action.assignee),
                      "an assignee is trimmed and filled");
        fuzz::require(!action.due || trimmedAndFilled(*action.due), "a due text is trimmed and filled");
        fuzz::require(!action.candidateID, "the summariser's actions carry no candidate id");
    }
    for (const auto& [dueText, day] : result->dueDates) {
        // A lambda may not capture a structured binding before clang 16.
        const QString& text = dueText;
        fuzz::require(std::any_of(result->actions.cbegin(), result->actions.cend(),
                                  [&text](const auto& action) { return action.text == text; }),
                      "a due date belongs to an action");
        fuzz::require(day.isValid() && day == day.toLocalTime().date().startOfDay(),
                      "a due date starts its local day");
    }
    return 0;
}
