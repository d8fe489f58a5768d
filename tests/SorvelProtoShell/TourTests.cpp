// The launch-time return of a demo library the tour borrowed, over the real defaults.

#include "Launch/Tour.h"
#include "Services/Preferences.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::Tour;

// Runs the return of a borrowed demo library over stored defaults, one table row per starting
// state. Each row writes the two flags, calls Tour::returnBorrowedDemo(), then compares both flags
// and whether a sound was emitted. Only a row with the borrowed flag true changes anything.
class TourReturnTest : public ShellTest {};

TEST_F(TourReturnTest, ABorrowedDemoGoesBackAtLaunchAndNothingElseIsWritten) {
    struct Case {
        const char* name;
        // An empty optional means the key is absent, which is kept apart from a stored false both
        // before and after the call.
        std::optional<bool> borrowed;
        bool demo;
        std::optional<bool> borrowedAfter;
        bool demoAfter;
        bool refreshed;
    } cases[] = {
        {"borrowed and shown", true, true, false, false, true},
        {"borrowed, already off", true, false, false, false, false},
        {"not borrowed", std::nullopt, true, std::nullopt, true, false},
        {"borrowed false", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::standard();
        defaults->remove(QStringLiteral("sorvel.proto.tour.borrowedDemo"));
        if (c.borrowed) defaults->setValue(QStringLiteral("sorvel.proto.tour.borrowedDemo"), *c.borrowed);
        defaults->setValue(QStringLiteral("sorvel.proto.demo"), c.demo);
        // The handle is let go before the call and a new one taken after it.
        defaults.reset();
        // Discards sounds from the setup and earlier rows, so the last check sees only those of
        // the call.
        takeSounds();
        Tour::returnBorrowedDemo();
        defaults = UserDefaults::standard();
        const QVariant borrowed = defaults->value(QStringLiteral("sorvel.proto.tour.borrowedDemo"));
        EXPECT_EQ(borrowed.isValid() ? std::optional<bool>(borrowed.toBool()) : std::nullopt, c.borrowedAfter)
            << c.name;
        EXPECT_EQ(proto::Preferences::demoData(), c.demoAfter) << c.name;
        EXPECT_EQ(!takeSounds().isEmpty(), c.refreshed) << c.name << ": the lane refreshed";
    }
}

} // namespace
} // namespace sorvel::test
