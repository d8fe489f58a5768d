// A settings file. What decodes must survive our own rewrite: encoding the values read and
// decoding that again gives the same file. What is salvaged of any bytes is a file we can write
// and read back, and a file that decodes is salvaged whole.

#include "FuzzSupport.h"
#include "SorvelStorage/UserDefaults.h"

using namespace sorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const UserDefaults::Salvage salvaged = UserDefaults::salvage(bytes);
    QSettings::SettingsMap kept;
    fuzz::require(UserDefaults::decode(UserDefaults::encode(salvaged.values), kept), "a salvaged file decodes");
    fuzz::require(UserDefaults::encode(kept) == UserDefaults::encode(salvaged.values),
                  "a salvaged file survives a rewrite");

    QSettings::SettingsMap map;
    if (!UserDefaults::decode(bytes, map)) return 0;
    const QByteArray written = UserDefaults::encode(map);
    QSettings::SettingsMap reread;
    fuzz::require(UserDefaults::decode(written, reread), "a written settings file decodes");
    fuzz::require(UserDefaults::encode(reread) == written, "a written settings file survives a rewrite");
    fuzz::require(UserDefaults::encode(UserDefaults::salvage(written).values) == written,
                  "a written settings file is salvaged whole");
    return 0;
}
