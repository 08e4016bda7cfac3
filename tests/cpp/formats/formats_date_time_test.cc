/*
 * Runs tables of texts through the date, time, date-time and duration checkers and compares each
 * answer with the one in its row. Rows do not depend on one another, and a failing row does not
 * stop those after it. The date and time tables settle the two halves, so the date-time table
 * looks mainly at how they are joined.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats_cases.h"
#include "validator/formats/checkers.h"

namespace varnitel {
namespace {

using testing::expect_cases;

// Years 2000 and 0000 are leap years because 400 divides them; 1900 is not. The last row begins
// with a full-width digit, which is no ASCII digit.
TEST(FormatsDate, CalendarAndShape) {
  expect_cases(check_date, {
      {"2024-02-29", true}, {"2000-02-29", true}, {"0000-02-29", true},
      {"2023-02-29", false}, {"1900-02-29", false},
      {"2024-12-31", true}, {"2024-04-30", true}, {"2024-04-31", false},
      {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false},
      {"2024-1-01", false}, {"2024/01/01", false}, {"2024-01-011", false}, {"", false},
      {"20*4-01-01", false}, {"2024-0+-01", false}, {"２024-01-01", false},
  });
}

// An offset is required and needs its colon; a fraction may have many digits but not none.
TEST(FormatsTime, OffsetsAndFractions) {
  expect_cases(check_time, {
      {"12:00:00Z", true}, {"12:00:00z", true}, {"12:00:00.123+05:30", true},
      {"00:00:00.000000000001-23:59", true},
      {"12:00:00", false}, {"12:00:00.Z", false}, {"12:00:00.5", false},
      {"12:00:00+0530", false}, {"12:00:00+05:30:00", false}, {"12:00:00+05", false},
      {"12:00:00Zx", false}, {"12:00:00 Z", false}, {"12:00:00+05-30", false},
      {"24:00:00Z", false}, {"12:60:00Z", false}, {"12:00:61Z", false},
      {"12:00:00+24:00", false}, {"12:00:00+00:60", false}, {"1:00:00Z", false},
  });
}

// The local time less its offset must be 23:59: 15:59 plus 8 hours fits, and 00:29 less 30 minutes
// wraps back to it.
TEST(FormatsTime, LeapSecondOnlyAt2359Utc) {
  expect_cases(check_time, {
      {"23:59:60Z", true}, {"23:59:60.5Z", true}, {"23:59:60z", true},
      {"15:59:60-08:00", true},   // 23:59 UTC
      {"00:29:60+00:30", true},   // 23:59 UTC of the day before
      {"23:29:60-00:30", true},   // minutes carry into the hour
      {"23:59:60+01:00", false},  // 22:59 UTC
      {"22:59:60Z", false}, {"23:58:60Z", false}, {"23:59:60+00:01", false},
  });
}

TEST(FormatsDateTime, DateSeparatorTime) {
  expect_cases(check_date_time, {
      {"2024-01-01T12:00:00Z", true}, {"2024-01-01t12:00:00z", true},
      {"1998-12-31T23:59:60Z", true}, {"1998-12-31T15:59:60.123-08:00", true},
      {"2024-01-01 12:00:00Z", false}, {"T12:00:00Z", false}, {"2024-01-01T", false},
      {"2024-02-30T12:00:00Z", false}, {"2024-01-01T12:00:00", false},
      {"2024-01-01TT12:00:00Z", false},
  });
}

// M is months before the T and minutes after it. The 30-digit count would overflow a 64-bit
// integer, yet it is valid.
TEST(FormatsDuration, Grammar) {
  expect_cases(check_duration, {
      {"P1Y2M3DT4H5M6S", true}, {"P1W", true}, {"PT36H", true}, {"P0D", true}, {"P1M", true},
      {"PT1M", true}, {"P1Y1M1D", true}, {"PT1H1M1S", true}, {"P1WT1H", false},
      {"P123456789012345678901234567890Y", true},
      {"P", false}, {"PT", false}, {"P1DT", false}, {"P1D2", false}, {"P1H", false},
      {"PT1D", false}, {"P1S", false}, {"p1D", false}, {"P1d", false}, {"P1.5D", false},
      {"PD", false}, {"", false}, {"1D", false},
  });
}

// Units must descend without a gap: P1Y1D leaves out the months and PT1H1S the minutes. Weeks
// combine with nothing.
TEST(FormatsDuration, OrderAndGaps) {
  expect_cases(check_duration, {
      {"P1Y2W", false}, {"P1W2D", false}, {"P1M1Y", false}, {"P1D1D", false},
      {"PT1M1H", false}, {"P1DTT1H", false}, {"PT1HT1M", false}, {"P1W1W", false},
      {"P1Y1D", false}, {"PT1H1S", false},
  });
}

}  // namespace
}  // namespace varnitel
