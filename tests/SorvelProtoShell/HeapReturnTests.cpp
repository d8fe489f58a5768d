// The heap's return to the system over this process's own main heap: what the main thread freed
// goes back at the next look, and a look after one that returned it finds nothing to return.

#include "Journal/Trace.h"
#include "Shell/HeapReturn.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

QStringList returns() {
    QFile file(Trace::filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("за время работы отдал"));
}

class HeapReturnTest : public test::HomeTest {
protected:
    void look() {
        HeapReturn::settle();
        ASSERT_TRUE(test::waitUntil([] { return !HeapReturn::returning(); }, 60s));
    }
};

TEST_F(HeapReturnTest, ALookReturnsWhatTheMainHeapFreedAndThenStaysQuiet) {
    look();
    // 48 MiB of small blocks on the main heap, all freed but one above them, so the heap's top
    // cannot shrink by itself and the freed pages stay resident.
    constexpr size_t block = 1024;
    std::vector<void*> blocks(48 * 1024);
    for (void*& each : blocks) {
        each = std::malloc(block);
        std::memset(each, 1, block);
    }
    void* above = std::malloc(block);
    std::memset(above, 1, block);
    for (void* each : blocks) std::free(each);
    const qsizetype before = returns().size();
    look();
    const QStringList after = returns();
    ASSERT_EQ(after.size(), before + 1) << after.join('\n').toStdString();
    const auto returned = QRegularExpression(QStringLiteral("отдал системе ([0-9.]+) МБ")).match(after.last());
    ASSERT_TRUE(returned.hasMatch()) << after.last().toStdString();
    EXPECT_GE(returned.captured(1).toDouble(), 24.0) << after.last().toStdString();

    // Nothing grew since: the next look returns nothing and says nothing.
    look();
    EXPECT_EQ(returns().size(), before + 1);
    std::free(above);
}

} // namespace
