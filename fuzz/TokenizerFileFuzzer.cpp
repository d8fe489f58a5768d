// A Whisper tokenizer.json from a model folder. What loads must turn text into ids and back
// without failing, and every id it hands out must name a token.

#include "FuzzSupport.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"

using sorvel::whisper::WhisperTokenizerFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto loaded = sorvel::fuzz::readOrNothing<sorvel::SorvelError>(
        [&] { return WhisperTokenizerFile::fromJson(sorvel::fuzz::bytes(data, size)); });
    if (!loaded) return 0;
    const WhisperTokenizerFile& tokenizer = *loaded;
    for (const QString& text :
         {QStringLiteral("Привет, мир! hello"), QStringLiteral(" \u00e9\U0001F600"), QString()}) {
        const std::vector<int> ids = tokenizer.encode(text);
        for (const int id : ids)
            sorvel::fuzz::require(tokenizer.idToToken(id).has_value(), "an encoded id names a token");
        (void)tokenizer.decode(ids);
    }
    (void)tokenizer.decode({0, 1, 50257, -1, 1 << 30});
    (void)tokenizer.idOfText(QStringLiteral(" мир"));
    return 0;
}
