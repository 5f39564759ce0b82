// Tests of the exception family, dates and their texts, and the number conversions.
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

TEST(EncodeDate, RaisesConvertErrorOnImpossibleDate) {
    EXPECT_THROW(EncodeDate(2005, 2, 30), EConvertError);
    EXPECT_THROW(EncodeDate(2005, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2005, 1, 0), EConvertError);
    EXPECT_THROW(EncodeDate(2100, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    try {
        EncodeDate(2005, 2, 30);
    } catch (Exception& e) {
        EXPECT_FALSE(e.Message.IsEmpty());
    }
}
