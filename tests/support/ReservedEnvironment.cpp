#include "ReservedEnvironment.h"

#include "ExitCleanup.h"

#include <QFile>

#include <cstdlib>
#include <string>
#include <vector>

namespace sorvel::test {
namespace {

std::vector<std::string>& names() {
    // The test home's folders: empty means the default, as XDG has it.
    static std::vector<std::string> reserved{"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    return reserved;
}

} // namespace

ReservedEnvironment::ReservedEnvironment(std::initializer_list<const char*> reserved) {
    for (const char* name : reserved)
        names().emplace_back(name);
}

bool ReservedEnvironment::isReserved(const char* name) {
    for (const std::string& reserved : names())
        if (reserved == name) return true;
    return false;
}

void ReservedEnvironment::apply() {
    for (const std::string& name : names())
        ::setenv(name.c_str(), "", 0);
    // Each test home sets its own runtime folder too. An empty value is no "none" to every reader
    // (the sound server's client would make /pulse), so a process without one gets a private one.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string folder = "/tmp/sorvel-test-runtime-XXXXXX";
        if (::mkdtemp(folder.data())) {
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            removeAtExit(QFile::decodeName(folder.c_str()));
        }
    }
}

} // namespace sorvel::test
