// A settings file. What decodes must survive our own rewrite: encoding the values read and
// decoding that again gives the same file.

#include "FuzzSupport.h"
#include "SorvelStorage/UserDefaults.h"

using namespace sorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QSettings::SettingsMap map;
    if (!UserDefaults::decode(fuzz::bytes(data, size), map)) return 0;
    const QByteArray written = UserDefaults::encode(map);
    QSettings::SettingsMap reread;
    fuzz::require(UserDefaults::decode(written, reread), "a written settings file decodes");
    fuzz::require(UserDefaults::encode(reread) == written, "a written settings file survives a rewrite");
    return 0;
}
