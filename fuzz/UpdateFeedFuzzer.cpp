// The update feed's document ("/app/linux/update.json"): read all or nothing, and what it reads
// survives its own encoding.

#include "FuzzSupport.h"
#include "SorvelProto/Updates/UpdateWord.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<UpdateWord> word = UpdateWord::decode(fuzz::bytes(data, size));
    if (!word) return 0;
    const std::optional<UpdateWord> again = UpdateWord::decode(word->encode());
    fuzz::require(again.has_value(), "a written feed decodes");
    fuzz::require(*again == *word, "a feed survives its encoding");
    fuzz::require(!word->name().isEmpty(), "a feed names its latest build");
    return 0;
}
