// The checks and layouts of typed entry, on plain text.
#include <gtest/gtest.h>

#include <string>

#include "edit/entry.h"
#include "edit/entry_values.h"

namespace {

// The width is not monotonic at the edge: a length of 78 gets 78 columns, while 79 drops back to
// 77. Both neighbours are in the table so that a plain minimum of the length and 78 would fail
// here.
TEST(CharacterValue, RulerIsFieldLengthUpTo78Else77) {
  struct Case {
    int length, width;
  } cases[] = {{1, 1}, {10, 10}, {77, 77}, {78, 78}, {79, 77}, {100, 77}, {254, 77}, {255, 77}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(character_ruler_width(c.length), c.width);
  }
}

TEST(CharacterValue, PaddedWithSpacesToTheFieldLength) {
  struct Case {
    std::string answer;
    int length;
    std::string value;
  } cases[] = {
      {"abc", 10, "abc       "},
      {"", 5, "     "},
      {"x", 1, "x"},
      {"", 1, " "},
      {"toolong", 3, "toolong"},  // left as typed; only the field's bytes are stored
      {std::string(77, 'a'), 77, std::string(77, 'a')},
      {std::string(77, 'a'), 78, std::string(77, 'a') + " "},
      {"ab", 254, "ab" + std::string(252, ' ')},
      {"", 255, std::string(255, ' ')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer + "/" + std::to_string(c.length));
    // Padding works in place, so each case copies its answer into a buffer of its own first.
    char value[ENTRY_VALUE_SIZE];
    snprintf(value, sizeof value, "%s", c.answer.c_str());
    pad_character_value(value, sizeof value, c.length);
    EXPECT_EQ(std::string(value), c.value);
  }
}

// The buffer size wins over the field length: of 8 bytes one stays for the terminating null, so
// "ab" gets five spaces, not 252.
TEST(CharacterValue, PaddingStopsAtTheBufferSize) {
  char value[8] = "ab";
  pad_character_value(value, sizeof value, 254);
  EXPECT_EQ(std::string(value), "ab     ");
}

TEST(LogicalValue, FourLettersInEitherCaseElseBlank) {
  struct Case {
    char key, value;
  } cases[] = {{'y', 'Y'}, {'Y', 'Y'}, {'t', 'T'},  {'T', 'T'},    {'n', 'N'},
               {'N', 'N'}, {'f', 'F'}, {'F', 'F'},  {'x', ' '},    {'\r', ' '},
               {' ', ' '}, {'1', ' '}, {'\0', ' '}, {'\x1b', ' '}, {'\xff', ' '}};
  for (const Case &c : cases) {
    // The key is traced as a number because several are control characters. Going through unsigned
    // char makes '\xff' read 255 and not -1 where char is signed.
    SCOPED_TRACE(int(static_cast<unsigned char>(c.key)));
    EXPECT_EQ(logical_value(c.key), c.value);
  }
}

// Reading stops at the first character that is no digit, and no leading digit at all gives 0. A
// number too large for 32 bits stays at UINT32_MAX instead of wrapping round to a small one that
// could pass for a year, month or day.
TEST(DateValue, LeadingNumber) {
  EXPECT_EQ(leading_number(""), 0u);
  EXPECT_EQ(leading_number("x1"), 0u);
  EXPECT_EQ(leading_number("001"), 1u);
  EXPECT_EQ(leading_number("1x"), 1u);
  EXPECT_EQ(leading_number("42"), 42u);
  EXPECT_EQ(leading_number("99999999999999999999"), UINT32_MAX);
}

// Neither the value nor the character count decides alone: "05" passes but "5" does not, and
// "0999" has four digits but is worth only 999. Letters after two digits pass here, as in "12a";
// the digit test on the assembled date is what turns that answer into a blank.
TEST(DateValue, YearTakesTwoDigitsOrFour) {
  struct Case {
    const char *answer;
    bool ok;
  } cases[] = {{"", true},    {"96", true},   {"00", true},     {"99", true},    {"12a", true},
               {"05", true},  {"2005", true}, {"1899", true},   {"9999", true},  {"1000", true},
               {"5", false},  {"123", false}, {"1a", false},    {"a1", false},   {" 96", false},
               {"-1", false}, {"100", false}, {"20051", false}, {"0999", false}, {"999", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(year_answer_ok(c.answer), c.ok);
  }
}

// An answer worth less than 1000 is reduced to two digits behind "19": "0012" is worth 12 and
// gives "1912". An empty answer gives a bare "19", which is no year; assemble_date takes today's
// year for it, as the assembly test below shows.
TEST(DateValue, YearPieceKeepsFourDigitsAndPutsNineteenBeforeTwo) {
  struct Case {
    const char *answer, *piece;
  } cases[] = {{"96", "1996"},
               {"05", "1905"},
               {"00", "1900"},
               {"2005", "2005"},
               {"1899", "1899"},
               {"12a", "1912a"},
               {"", "19"},
               // Leading zeros: the piece is always four digits, what the caller typed
               // worth.
               {"099", "1999"},
               {"0012", "1912"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    char piece[ENTRY_VALUE_SIZE];
    year_piece(c.answer, piece, sizeof piece);
    EXPECT_STREQ(piece, c.piece);
  }
}

// Empty and zero are accepted because they leave the month open for today's. The upper limit goes
// by the leading number, so "1x" passes as 1, but the first character must be a digit: "x" is
// refused although its leading number is 0 like that of "00".
TEST(DateValue, MonthUpTo12) {
  struct Case {
    const char *answer;
    bool ok;
  } cases[] = {{"", true},   {"0", true},   {"00", true}, {"1", true},   {"12", true}, {"001", true},
               {"1x", true}, {"13", false}, {"x", false}, {" 1", false}, {"99", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(month_answer_ok(c.answer), c.ok);
  }
}

// The year goes in as typed and the month as a piece, with or without its leading zero; today is
// eight digits, year first. For an empty day with today 20241230 and February of "96", the day
// tried is 30, and February 1996 has 29 days, so it is refused. The typed day counts by its
// leading number, which is why "5x" passes.
TEST(DateValue, DayMustBeOneTheMonthHas) {
  struct Case {
    const char *answer, *year, *month_piece, *today;
    bool ok;
  } cases[] = {
      {"29", "2024", "02", "20261222", true},   // a leap year
      {"29", "2023", "02", "20261222", false},  // a common year
      {"29", "00", "02", "20261222", false},    // 1900: a century, no leap year
      {"29", "2000", "02", "20261222", true},   // 2000: every 400 years a leap year
      {"29", "96", "2", "20261222", true},      // 1996
      {"28", "2023", "02", "20261222", true},
      {"31", "96", "04", "20261222", false},  // April has 30 days
      {"30", "96", "04", "20261222", true},
      {"31", "96", "06", "20261222", false},
      {"31", "96", "01", "20261222", true},
      {"32", "96", "01", "20261222", false},
      {"x", "96", "01", "20261222", false},
      {"5x", "96", "03", "20261222", true},
      // Year or month left open: today's decides.
      {"29", "", "02", "20240617", true},  // this year, 2024, is a leap year
      {"29", "", "02", "20230617", false},
      {"31", "96", "0", "20240417", false},  // today's month is April
      {"31", "96", "0", "20241217", true},
      {"29", "2023", "0", "20240205", false},  // February of the typed year
      {"29", "2024", "0", "20230205", true},
      // A day left open is today's, which the month must have.
      {"", "96", "02", "20241230", false},
      {"0", "96", "02", "20241230", false},
      {"", "96", "02", "20241228", true},
      {"", "96", "04", "20240131", false},
      {"", "", "", "20240229", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " in " + c.year + "/" + c.month_piece + ", today " + c.today);
    EXPECT_EQ(day_answer_ok(c.answer, c.year, c.month_piece, c.today), c.ok);
  }
}

// A piece of one character gets a zero in front, and surplus zeros go: "001" becomes "01". The
// empty answer becomes a lone "0", which still reads as zero and so still means today's month or
// day. "1x" already has two characters and stays as it is.
TEST(DateValue, PiecesGetALeadingZero) {
  struct Case {
    const char *answer, *piece;
  } cases[] = {{"", "0"}, {"0", "00"}, {"7", "07"}, {"00", "00"}, {"12", "12"}, {"001", "01"}, {"1x", "1x"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    char piece[ENTRY_VALUE_SIZE];
    date_piece(c.answer, piece, sizeof piece);
    EXPECT_STREQ(piece, c.piece);
  }
}

// With month left empty, its piece is "0", worth nothing, so the "06" of today goes in: "96", "",
// "15" gives 19960615. A bad year shows up after joining: "12a", "3", "5" becomes 1912a0305, whose
// fifth character is no digit, and the whole value turns blank.
TEST(DateValue, AssembledFromTheAnswersAndToday) {
  const char *today = "20240617";
  struct Case {
    const char *year, *month, *day;  // the answers as typed
    const char *value;               // after the digit test
  } cases[] = {
      {"96", "3", "5", "19960305"},
      {"96", "", "15", "19960615"},
      {"96", "0", "15", "19960615"},
      {"96", "00", "0", "19960617"},
      {"", "", "", "20240617"},
      {"", "12", "24", "20241224"},
      {"00", "1", "1", "19000101"},
      {"99", "12", "31", "19991231"},
      {"96", "001", "5", "19960105"},  // leading zeros count for nothing
      {"099", "05", "07", "19990507"},
      {"0012", "012", "005", "19121205"},
      {"96", "1x", "5", " "},
      {"96", "1x", "", " "},
      {"12a", "3", "5", " "},
      {"96", "3", "5x", " "},  // a two-character day piece gets no zero: 1996035x
      {"2005", "3", "1", "20050301"},
      {"2024", "2", "29", "20240229"},
      {"2005", "", "", "20050617"},
      {"1899", "12", "31", "18991231"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day);
    char month[ENTRY_VALUE_SIZE], day[ENTRY_VALUE_SIZE], value[ENTRY_VALUE_SIZE];
    // The month and day must be made into pieces before assembly, while the year is passed as
    // typed and gets its century inside assemble_date.
    date_piece(c.month, month, sizeof month);
    date_piece(c.day, day, sizeof day);
    assemble_date(c.year, month, day, today, value, sizeof value);
    check_date_digits(value);
    EXPECT_STREQ(value, c.value);
  }
}

// Three answers of ENTRY_INPUT_CAPACITY - 1 characters and the "19" make 3 * ENTRY_INPUT_CAPACITY
// - 1 characters. With the terminating null, ENTRY_VALUE_SIZE must therefore be at least three
// times ENTRY_INPUT_CAPACITY; raising the input capacity alone breaks this.
TEST(DateValue, LongestAnswersFit) {
  std::string year = "12" + std::string(ENTRY_INPUT_CAPACITY - 3, 'y');
  // The leading 1 keeps the month and day from counting as zero, which would put today's short
  // digits in place of the long answer.
  std::string month = "1" + std::string(ENTRY_INPUT_CAPACITY - 2, 'm');
  std::string day = "1" + std::string(ENTRY_INPUT_CAPACITY - 2, 'd');
  char month_piece[ENTRY_VALUE_SIZE], day_piece[ENTRY_VALUE_SIZE], value[ENTRY_VALUE_SIZE];
  date_piece(month.c_str(), month_piece, sizeof month_piece);
  date_piece(day.c_str(), day_piece, sizeof day_piece);
  assemble_date(year.c_str(), month_piece, day_piece, "20240617", value, sizeof value);
  // Comparing the full text proves that nothing was cut off on the way.
  EXPECT_EQ(std::string(value), "19" + year + month + day);
  check_date_digits(value);
  EXPECT_STREQ(value, " ");
}

// Characters after the eighth are not looked at, so "19961231zz" survives. A shorter value fails
// at its end. The blank result is a single space, not eight, and a value that is already blank
// stays so.
TEST(DateValue, DigitTestLooksAtEightCharacters) {
  struct Case {
    const char *before, *after;
  } cases[] = {{"19961231", "19961231"},     {"1996123", " "}, {"1996 231", " "},
               {"19961231zz", "19961231zz"}, {"", " "},        {" ", " "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    char value[ENTRY_VALUE_SIZE];
    snprintf(value, sizeof value, "%s", c.before);
    check_date_digits(value);
    EXPECT_STREQ(value, c.after);
  }
}

// The decimal point takes a place of its own when there are decimals: 8 - 2 - 1 = 5, but 6 with
// none stays 6. The result is not held at zero, so 5 with 10 decimals gives 5 - 10 - 1 = -6, and
// callers must cope with a negative count.
TEST(NumericValue, IntegerPlaces) {
  EXPECT_EQ(numeric_integer_places(8, 2), 5);
  EXPECT_EQ(numeric_integer_places(6, 0), 6);
  EXPECT_EQ(numeric_integer_places(5, 4), 0);
  EXPECT_EQ(numeric_integer_places(1, 0), 1);
  EXPECT_EQ(numeric_integer_places(5, 10), -6);
}

constexpr const char *REFUSED = nullptr;

// The value is a borrowed pointer, so the text behind it must outlive the case; a literal does, a
// temporary string would not.
struct NumericCase {
  std::string answer;
  int length, decimals;
  const char *value;  // REFUSED when the answer is refused
};

void check_numeric(const NumericCase &c) {
  SCOPED_TRACE("'" + c.answer + "' in " + std::to_string(c.length) + "," + std::to_string(c.decimals));
  char out[ENTRY_VALUE_SIZE];
  bool accepted = numeric_layout(c.answer.c_str(), c.length, c.decimals, out, sizeof out);
  // This compares pointers, not text: a null value means refusal, while an empty string would mean
  // an accepted empty layout.
  if (c.value == REFUSED) {
    EXPECT_FALSE(accepted) << "laid out as '" << out << "'";
    // A refusal must still write the buffer, which starts uninitialised here, leaving an empty
    // string and no half-finished layout.
    EXPECT_STREQ(out, "");
  } else {
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(out, c.value);
  }
}

// Two integer places remain here, 5 - 2 - 1, so "123" is too wide and "3" gets one space in front.
// A minus sign uses up one of them, as in "-1.00". The comma is read as a point and stored as one.
TEST(NumericValue, FieldOfFiveWithTwoDecimals) {
  const NumericCase cases[] = {
      {"12.5", 5, 2, "12.50"},  {"3", 5, 2, " 3.00"},     {"3.", 5, 2, " 3.00"},    {"3,", 5, 2, " 3.00"},
      {".5", 5, 2, " 0.50"},    {",5", 5, 2, " 0.50"},    {"0", 5, 2, " 0.00"},     {".", 5, 2, " 0.00"},
      {",", 5, 2, " 0.00"},     {"12,25", 5, 2, "12.25"}, {"99.99", 5, 2, "99.99"}, {"0.5", 5, 2, " 0.50"},
      {"", 5, 2, " 0.00"},      {"0.", 5, 2, " 0.00"},    {"0..", 5, 2, " 0.00"},   {"123", 5, 2, REFUSED},
      {"1.234", 5, 2, REFUSED}, {"05", 5, 2, REFUSED},    {"-1", 5, 2, "-1.00"},    {"1.2.3", 5, 2, REFUSED},
      {"1a", 5, 2, REFUSED},    {"..", 5, 2, REFUSED},    {"+1", 5, 2, REFUSED},    {" 1", 5, 2, REFUSED},
      {"1.a", 5, 2, REFUSED},   {"00", 5, 2, REFUSED},    {"1,2,", 5, 2, REFUSED},  {"0.05", 5, 2, " 0.05"},
      {"00.5", 5, 2, REFUSED},
  };
  for (const NumericCase &c : cases) check_numeric(c);
}

// Without decimals no point is stored and the digits may fill the whole length. A separator at the
// end is tolerated, but a digit after it, as in "4.2", is refused.
TEST(NumericValue, FieldWithoutDecimals) {
  const NumericCase cases[] = {
      {"42", 6, 0, "    42"}, {"42.", 6, 0, "    42"},    {"42,", 6, 0, "    42"},    {"4.2", 6, 0, REFUSED},
      {"", 3, 0, "  0"},      {"123456", 6, 0, "123456"}, {"1234567", 6, 0, REFUSED}, {"7", 1, 0, "7"},
      {"10", 1, 0, REFUSED},  {"0", 1, 0, "0"},           {".", 1, 0, "0"},
  };
  for (const NumericCase &c : cases) check_numeric(c);
}

// Why an answer is refused.
TEST(NumericValue, RefusalsSayWhy) {
  // A field of 8 with 2 decimals has five integer places, and the sign counts among them: "-12345"
  // needs six and is too wide, though its digits alone would fit. In a field of one, "-1" is too
  // wide for the same reason, yet "-0" passes.
  struct Case {
    const char *answer;
    int length, decimals;
    NumericCheck check;
  } cases[] = {
      {"-12.50", 8, 2, NUMERIC_OK},
      {"123456", 8, 2, NUMERIC_TOO_WIDE},
      {"-12345", 8, 2, NUMERIC_TOO_WIDE},
      {"1.234", 8, 2, NUMERIC_TOO_MANY_DECIMALS},
      {"-1.234", 8, 2, NUMERIC_TOO_MANY_DECIMALS},
      {"4.2", 6, 0, NUMERIC_TOO_MANY_DECIMALS},
      {"05", 8, 2, NUMERIC_LEADING_ZERO},
      {"-05", 8, 2, NUMERIC_LEADING_ZERO},
      {"1-", 8, 2, NUMERIC_NOT_A_NUMBER},
      {"-", 8, 2, NUMERIC_NOT_A_NUMBER},
      {"--1", 8, 2, NUMERIC_NOT_A_NUMBER},
      {"1.2.3", 8, 2, NUMERIC_NOT_A_NUMBER},
      {"-1", 1, 0, NUMERIC_TOO_WIDE},
      {"-0", 1, 0, NUMERIC_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    char out[ENTRY_VALUE_SIZE];
    EXPECT_EQ(numeric_check(c.answer, c.length, c.decimals, out, sizeof out), c.check);
  }
  // The three calls cover the three wordings of the decimals: "no decimals", "1 decimal" and the
  // plural.
  char text[80];
  numeric_refusal_text(NUMERIC_TOO_WIDE, 8, 2, text, sizeof text);
  EXPECT_STREQ(text, "Too wide: width 8, 2 decimals");
  numeric_refusal_text(NUMERIC_TOO_MANY_DECIMALS, 6, 0, text, sizeof text);
  EXPECT_STREQ(text, "Too many decimals: width 6, no decimals");
  numeric_refusal_text(NUMERIC_TOO_MANY_DECIMALS, 4, 1, text, sizeof text);
  EXPECT_STREQ(text, "Too many decimals: width 4, 1 decimal");
}

// The zero sits directly before the point and spaces fill the rest: 10 with 3 decimals leaves six
// integer places, five of them blank.
TEST(NumericValue, EmptyAnswerIsZeroLaidOut) {
  check_numeric({"", 3, 0, "  0"});
  check_numeric({"", 4, 1, " 0.0"});
  check_numeric({"", 10, 3, "     0.000"});
}

// With 3 and 2, no integer place is left. That refuses ".5" as well as "5", since its layout would
// also need a digit before the point.
TEST(NumericValue, NoIntegerPlacesAcceptsOnlyZero) {
  // decimals = length - 1: the zero is one character longer than the field.
  const NumericCase cases[] = {
      {"0", 3, 2, "0.00"},    {".", 3, 2, "0.00"},  {"", 3, 2, "0.00"},
      {"0,", 3, 2, "0.00"},   {"5", 3, 2, REFUSED}, {".5", 3, 2, REFUSED},
      {"0.5", 3, 2, REFUSED}, {"0", 2, 1, "0.0"},   {"1", 2, 1, REFUSED},
  };
  for (const NumericCase &c : cases) check_numeric(c);
}

TEST(NumericValue, LongFields) {
  // Exactly 77 digits, one more than the field of 76 in the last case can take.
  const std::string digits77 = "1" + std::string(76, '2');
  const NumericCase cases[] = {
      {digits77, 254, 0, nullptr},  // filled in below
      {"1", 78, 0, nullptr},       {"0", 254, 253, nullptr},   {"0", 255, 254, nullptr},
      {"1.5", 254, 252, nullptr},  {digits77, 76, 0, REFUSED},
  };
  // These strings own the expected texts that the cases point to, in the same order as the cases.
  // The longest, "0." and 254 zeros, has 256 characters, so an entry buffer needs at least 257
  // bytes.
  const std::string expected[] = {
      std::string(254 - 77, ' ') + digits77, std::string(77, ' ') + "1",    "0." + std::string(253, '0'),
      "0." + std::string(254, '0'),          "1.5" + std::string(251, '0'), "",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    NumericCase c = cases[i];
    // The null placeholders equal REFUSED and must be replaced before the check, or accepted
    // answers would be expected to fail. The case of length 76 really is a refusal and keeps its
    // null.
    if (c.length != 76) c.value = expected[i].c_str();
    check_numeric(c);
  }
}

TEST(NumericValue, DecimalsBeyondTheLength) {
  // An odd descriptor: more decimals than the field holds. Only zero is accepted.
  check_numeric({"0", 5, 10, "0.0000000000"});
  check_numeric({"1", 5, 10, REFUSED});
}

// The value store's own pages: a reservation gives count empty values from the
// session's page source, the system's by default, and a source with none to give
// makes it fail holding nothing; the values go back to where they came from.
struct PageLog {
  // The log is static because a page source is a pair of plain function pointers, with no object
  // to carry state. It therefore survives from one run to the next and has to be reset by the
  // test.
  static inline int reserves, releases;
  static inline size_t last_size, released_size;
  static inline bool give;
  static void *reserve(size_t size) {
    reserves++;
    last_size = size;
    // Granted pages come from the system source, so release below must hand them back to that same
    // source with the same size.
    return give ? ENTRY_SYSTEM_PAGES.reserve(size) : nullptr;
  }
  static void release(void *pages, size_t size) {
    releases++;
    released_size = size;
    ENTRY_SYSTEM_PAGES.release(pages, size);
  }
};

TEST(EntryValueStore, ComesFromItsOwnPagesAndFailsWhenThereAreNone) {
  EntryValues values{};
  ASSERT_TRUE(entry_values_reserve(&values, 2046, nullptr));
  EXPECT_EQ(values.count, 2046);
  for (uint16_t i = 0; i < values.count; i++) {
    ASSERT_EQ(values.items[i].size, 0u);
    ASSERT_EQ(values.items[i].text[0], '\0');
  }
  // Writing the very last byte of the last value touches the end of the reservation, which a
  // reservation that came out short might not cover.
  values.items[2045].text[ENTRY_VALUE_SIZE - 1] = 'x';  // the last byte is the store's
  entry_values_release(&values);
  // Release also clears the pointer and the count, which is what makes a second release harmless.
  EXPECT_EQ(values.items, nullptr);
  EXPECT_EQ(values.count, 0);

  const SessionPages logged = {PageLog::reserve, PageLog::release};
  for (bool give : {true, false}) {
    SCOPED_TRACE(give ? "pages given" : "no pages");
    PageLog::reserves = PageLog::releases = 0;
    PageLog::give = give;
    EXPECT_EQ(entry_values_reserve(&values, 3, &logged), give);
    // One request per reservation, also when it fails: a refused one is not tried again.
    EXPECT_EQ(PageLog::reserves, 1);
    EXPECT_EQ(PageLog::last_size, 3 * sizeof(EntryValue));
    EXPECT_EQ(values.count, give ? 3 : 0);
    EXPECT_EQ(values.items != nullptr, give);
    // After a failed reservation nothing is held, so this release must not reach the page source.
    entry_values_release(&values);
    EXPECT_EQ(PageLog::releases, give ? 1 : 0);
    // The released size is not reset between runs, so in the second run it would still show the
    // size from the first.
    if (give) {
      EXPECT_EQ(PageLog::released_size, 3 * sizeof(EntryValue));
    }
    entry_values_release(&values);  // releasing none does nothing
    EXPECT_EQ(PageLog::releases, give ? 1 : 0);
  }
}

}  // namespace
