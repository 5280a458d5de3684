#include <gtest/gtest.h>
#include "cjkconv/detect.h"
TEST(Detect, Builds) { EXPECT_EQ(cjkconv::detected_name(cjkconv::DetectedEncoding::hz), "hz"); }
