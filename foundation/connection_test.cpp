// Tests of the connection state over the system layer's connection module.
#include "foundation/connection.h"

#include <gtest/gtest.h>

TEST(ConnectionState, FreeWithoutACheckAndTwiceIsHarmlessAndACheckLoadsAgain) {
    IsConnectedToInternetFree();
    IsConnectedToInternetFree();
    // The answer depends on this machine's interfaces; both checks must agree, the second
    // after a free that made it load the library again.
    bool first = IsConnectedToInternet();
    IsConnectedToInternetFree();
    EXPECT_EQ(first, IsConnectedToInternet());
    IsConnectedToInternetFree();
}
