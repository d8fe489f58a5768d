#include "SorvelStorage/Async/Detach.h"
#include "support/EventLoop.h"

#include <QCoroTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

struct Report {
    QString label;
    QString what;
};

class DetachTest : public ::testing::Test {
protected:
    void SetUp() override {
        sorvel::async::setFailureHook([this](const QString& label, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                reports.push_back({label, QString::fromUtf8(failure.what())});
            }
        });
    }
    void TearDown() override { sorvel::async::setFailureHook({}); }

    std::vector<Report> reports;
};

QCoro::Task<int> later(bool fails, bool* finished) {
    auto pause = QCoro::sleepFor(20ms);
    co_await pause;
    *finished = true;
    if (fails) throw std::runtime_error("server gone");
    co_return 1;
}

TEST_F(DetachTest, AnEscapingExceptionReachesTheHookWithItsLabel) {
    struct Case {
        const char* name;
        bool fails;
        enum { none, alive, died } context;
        bool reported;
    };
    const Case cases[] = {
        {"failure, no context", true, Case::none, true},
        {"failure, living context", true, Case::alive, true},
        {"failure after the context died", true, Case::died, false},
        {"success", false, Case::alive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        bool finished = false;
        auto context = std::make_unique<QObject>();
        sorvel::async::detach(later(c.fails, &finished), QStringLiteral("лимиты: опрос"),
                              c.context == Case::none ? nullptr : context.get());
        if (c.context == Case::died) context.reset();
        ASSERT_TRUE(sorvel::test::waitUntil([&] { return finished; }));
        sorvel::test::spin(20ms);
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(reports[0].label, QStringLiteral("лимиты: опрос"));
            EXPECT_EQ(reports[0].what, QStringLiteral("server gone"));
        }
    }
}

QCoro::Task<> failsAtOnce() {
    throw std::logic_error("at once");
    co_return;
}

TEST_F(DetachTest, ATaskThatFailedBeforeDetachIsReportedToo) {
    sorvel::async::detach(failsAtOnce(), QStringLiteral("старт"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, QStringLiteral("at once"));
}

} // namespace
