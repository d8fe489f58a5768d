#include "support/RefusingPort.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using sorvel::test::RefusingPort;

// A held port refuses every connection, and while it is held no server can listen there, not even
// one that shares addresses as QTcpServer does: a request aimed at it never reaches another test's
// server, whose scripted replies it would take.
TEST(RefusingPortTest, RefusesAndNoServerTakesItWhileHeld) {
    const RefusingPort held;
    ASSERT_NE(held.port(), 0);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, held.port());
    EXPECT_FALSE(probe.waitForConnected(5000));
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError) << probe.errorString().toStdString();

    QTcpServer taker;
    EXPECT_FALSE(taker.listen(QHostAddress::LocalHost, held.port()));
}

} // namespace
