// Newmat as the Windows build compiles it from source: a list load that is too short must raise
// Newmat's exception (which the entry points stop) rather than terminate the host.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <newmat/newmat.h>

namespace {

TEST(NewmatWindowsBuild, ShortListLoadThrowsInsteadOfTerminating) {
    NEWMAT::Matrix m(2, 2);
    EXPECT_ANY_THROW(m << 1.0 << 2.0 << 3.0);
    NEWMAT::Matrix full(2, 2);
    EXPECT_NO_THROW(full << 1.0 << 2.0 << 3.0 << 4.0);
    EXPECT_EQ(full(2, 1), 3.0);
}

TEST(NewmatWindowsBuild, LoadsFromAnArrayRowByRow) {
    const double values[4] = {1.0, 2.0, 3.0, 4.0};
    NEWMAT::Matrix m(2, 2);
    m << values;
    EXPECT_EQ(m(1, 2), 2.0);
    EXPECT_EQ(m(2, 1), 3.0);
}

}  // namespace

#endif  // _WIN32
