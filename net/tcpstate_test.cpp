/*
 * Checks that the callback mark survives an inner leave, clears at the outer one and stays 0 after
 * a leave without an enter.
 */
#include "net/tcpstate.h"

#include <gtest/gtest.h>

TEST(TcpCallbackFlag, EnterAndLeaveNestAndAnUnmatchedLeaveDoesNothing) {
    EXPECT_EQ(tcp_doing_callback(), 0);
    tcp_callback_leave();
    EXPECT_EQ(tcp_doing_callback(), 0);
    tcp_callback_enter();
    tcp_callback_enter();
    tcp_callback_leave();
    EXPECT_NE(tcp_doing_callback(), 0);
    tcp_callback_leave();
    EXPECT_EQ(tcp_doing_callback(), 0);
}
