/*
 * Holds one test with an empty body, which passes once the program builds and runs.
 */
#include <gtest/gtest.h>
TEST(Rebuild, Builds) {}
