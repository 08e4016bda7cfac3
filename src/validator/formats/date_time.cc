// RFC 3339 full-date, full-time and date-time, read in place over the bytes.
//
// Choices beyond the RFC's ABNF: any year 0000-9999 (0000 a leap year, by the
// proleptic Gregorian rule), a fraction of any length, "t" and "z" as well as
// "T" and "Z", and a leap second (second 60) only where the time falls on
// 23:59 UTC once the offset is taken off. The offset is required.
//
// Tested by formats_date_time_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The two digits at `at`, or -1.
int two_digits(std::string_view text, std::size_t at) noexcept {
  if (!is_digit(text[at]) || !is_digit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

constexpr bool is_leap_year(int year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int days_in_month(int year, int month) noexcept {
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 31;
  }
}

constexpr int modulo(int value, int divisor) noexcept { return ((value % divisor) + divisor) % divisor; }

}  // namespace

bool check_date(std::string_view text) noexcept {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int century = two_digits(text, 0), year_of_century = two_digits(text, 2);
  int month = two_digits(text, 5), day = two_digits(text, 8);
  if (century < 0 || year_of_century < 0 || month < 0 || day < 0) return false;
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= days_in_month(century * 100 + year_of_century, month);
}

bool check_time(std::string_view text) noexcept {
  const std::size_t n = text.size();
  if (n < 9 || text[2] != ':' || text[5] != ':') return false;
  int hour = two_digits(text, 0), minute = two_digits(text, 3), second = two_digits(text, 6);
  if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 60) return false;

  std::size_t at = 8;
  if (text[at] == '.') {
    ++at;
    if (at >= n || !is_digit(text[at])) return false;
    while (at < n && is_digit(text[at])) ++at;
    if (at >= n) return false;
  }

  // The UTC hour and minute, for the leap-second test.
  int utc_hour = hour, utc_minute = minute;
  char sign = text[at];
  if (sign == 'Z' || sign == 'z') {
    if (at + 1 != n) return false;
  } else if (sign == '+' || sign == '-') {
    if (n - at != 6 || text[at + 3] != ':') return false;
    int offset_hour = two_digits(text, at + 1), offset_minute = two_digits(text, at + 4);
    if (offset_hour < 0 || offset_minute < 0 || offset_hour > 23 || offset_minute > 59) return false;
    if (sign == '+') {
      int borrow = minute < offset_minute ? 1 : 0;
      utc_minute = modulo(minute - offset_minute, 60);
      utc_hour = modulo(hour - offset_hour - borrow, 24);
    } else {
      int carry = minute + offset_minute >= 60 ? 1 : 0;
      utc_minute = modulo(minute + offset_minute, 60);
      utc_hour = modulo(hour + offset_hour + carry, 24);
    }
  } else {
    return false;
  }
  return second != 60 || (utc_hour == 23 && utc_minute == 59);
}

bool check_date_time(std::string_view text) noexcept {
  std::size_t separator = text.find_first_of("Tt");
  if (separator == std::string_view::npos || separator == 0) return false;
  return check_date(text.substr(0, separator)) && check_time(text.substr(separator + 1));
}

}  // namespace varnitel
