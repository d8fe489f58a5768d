#pragma once

#include <initializer_list>

namespace sorvel::test {

// Variables a test executable sets and puts back while it runs. Adding a variable the process
// lacks makes glibc move `environ`, under any thread reading it at that moment (a sound server
// client in getenv, say); changing a value in place does not. The test main gives each variable
// named here an empty value before it starts any thread, so later sets only change values, and
// ScopedEnvironment unsets them by emptying them. Only for variables whose readers take an empty
// value for none. Declared at namespace scope:
//   const test::ReservedEnvironment reserved{"SORVEL_CALLS_PATH"};
class ReservedEnvironment {
public:
    ReservedEnvironment(std::initializer_list<const char*> names);

    // Gives every reserved variable the process lacks an empty value; the test main's first step.
    static void apply();
    [[nodiscard]] static bool isReserved(const char* name);
};

} // namespace sorvel::test
