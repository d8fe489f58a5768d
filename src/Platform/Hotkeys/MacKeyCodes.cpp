/*
 * Translates between Mac virtual key codes and evdev codes by scanning one table of pairs from
 * either side. No code occurs twice in a column, so each translation undoes the other: Mac 49
 * gives evdev 57, and 57 gives 49 again. A new row has to keep both columns free of duplicates,
 * since the first match wins.
 */
#include "Platform/Hotkeys/MacKeyCodes.h"

#include <array>
#include <utility>

namespace sorvel::platform::MacKeyCodes {

namespace {

// Mac virtual key code, evdev code. Help is where a PC keyboard has Insert.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 106> keyTable{{
    {0, 30},   {1, 31},   {2, 32},   {3, 33},   {4, 35},   {5, 34},   {6, 44},   {7, 45},   {8, 46},
    {9, 47},   {11, 48},  {12, 16},  {13, 17},  {14, 18},  {15, 19},  {16, 21},  {17, 20},  {18, 2},
    {19, 3},   {20, 4},   {21, 5},   {22, 7},   {23, 6},   {24, 13},  {25, 10},  {26, 8},   {27, 12},
    {28, 9},   {29, 11},  {30, 27},  {31, 24},  {32, 22},  {33, 26},  {34, 23},  {35, 25},  {36, 28},
    {37, 38},  {38, 36},  {39, 40},  {40, 37},  {41, 39},  {42, 43},  {43, 51},  {44, 53},  {45, 49},
    {46, 50},  {47, 52},  {48, 15},  {49, 57},  {50, 41},  {51, 14},  {53, 1},   {54, 126}, {55, 125},
    {56, 42},  {57, 58},  {58, 56},  {59, 29},  {60, 54},  {61, 100}, {62, 97},  {64, 187}, {65, 83},
    {67, 55},  {69, 78},  {71, 69},  {75, 98},  {76, 96},  {78, 74},  {81, 117}, {82, 82},  {83, 79},
    {84, 80},  {85, 81},  {86, 75},  {87, 76},  {88, 77},  {89, 71},  {91, 72},  {92, 73},  {96, 63},
    {97, 64},  {98, 65},  {99, 61},  {100, 66}, {101, 67}, {103, 87}, {105, 183}, {106, 186}, {107, 184},
    {109, 68}, {111, 88}, {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62}, {119, 107},
    {120, 60}, {121, 109}, {122, 59}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
}};

} // namespace

// Absence is nullopt and not 0, because 0 is a real Mac code: it gives evdev 30. Mac code 10 has
// no row and gives nullopt.
std::optional<std::uint16_t> evdevCode(std::uint16_t macKeyCode) {
    for (const auto& [mac, evdev] : keyTable)
        if (mac == macKeyCode) return evdev;
    return std::nullopt;
}

// The array's declared size must match its rows: a larger one would add {0, 0} pairs, and evdev 0
// would then answer Mac code 0.
std::optional<std::uint16_t> macKeyCode(std::uint16_t evdevCode) {
    for (const auto& [mac, evdev] : keyTable)
        if (evdev == evdevCode) return mac;
    return std::nullopt;
}

} // namespace sorvel::platform::MacKeyCodes
