/*
 * Pins down how values become stored columns, at two levels. The database tests take a
 * TIB_RowWriter through Open, Append, field assignments and Post or Cancel, then read the table
 * back by its path. The others call the conversion and assignment functions directly on hand-made
 * column slots, with no server, to compare bytes. Bad values are refused at assignment, missing
 * required ones at Post before anything is sent, and key violations by the engine; after each of
 * these the row stays in the insert state until it is posted or cancelled.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <variant>

#include "IB_Internal.h"
#include "TargetTestSupport.h"
#include "dbf/CodePage.h"
#include "import/ValdrimSchema.h"

using namespace tarvo;

namespace {

using tarvo::test::Server;
using tarvo::test::Sql;
using tarvo::test::Value;

// One column of each kind the assignment rules tell apart; the NOT NULL ones take 0 for an
// empty text, the others NULL.
const char* const kTiposDdl =
    "CREATE TABLE TIPOS (CODIGO INTEGER NOT NULL PRIMARY KEY,"
    " TV VARCHAR(5), TC CHAR(4), TS SMALLINT, TI INTEGER, TB BIGINT,"
    " N2 NUMERIC(15,2), N4 NUMERIC(18,4), N1 NUMERIC(4,1), N9 NUMERIC(9,2),"
    " D DOUBLE PRECISION, DT DATE,"
    " INN INTEGER DEFAULT 5 NOT NULL, N2NN NUMERIC(15,2) DEFAULT 5 NOT NULL,"
    " DNN DOUBLE PRECISION DEFAULT 5 NOT NULL, TX VARCHAR(5) DEFAULT 'pad');"
    "COMMIT;";
// CODIGO must stay first: the select that reads the rows back puts it there without brackets, and
// the loops over the other columns start at index 1. Each name must match the table definition
// above.
const std::vector<std::string> kTiposColumns = {"CODIGO", "TV", "TC", "TS", "TI",  "TB",   "N2",  "N4",
                                                "N1",     "N9", "D",  "DT", "INN", "N2NN", "DNN", "TX"};

// The argument counts ten-thousandths, so C(15000) is 1.5 and C(-1) is -0.0001.
Currency C(std::int64_t scaled) { return Currency::FromScaled(scaled); }

// One assignment and its outcome. Exactly one of stored and error is set: a null error means the
// value must be accepted and stored as shown. The type held in value selects the assignment
// method, so the integer cases spell out std::int32_t.
struct Case {
  const char* column;
  std::variant<const char*, std::int32_t, Currency> value;
  const char* stored;  // "[text]" as the database shows it, "<NULL>", or nullptr on failure
  const char* error;   // the refusal's message
};

class RowWriterTest : public ::testing::Test {
 protected:
  // The table is created and committed before the Target connects, so its transaction can see it.
  void SetUp() override {
    db_ = Server().CreateDatabaseNamed("rows");
    Sql(db_, kTiposDdl);
    t_ = std::make_unique<tarvo::test::Target>(db_);
  }
  std::string db_;
  std::unique_ptr<tarvo::test::Target> t_;
};

// Labels a case in failure output. A Currency is shown as its raw count with "e-4", which avoids
// relying on the formatting that is being tested.
std::string Describe(const Case& c) {
  std::string v = std::visit(
      [](auto x) -> std::string {
        if constexpr (std::is_same_v<decltype(x), const char*>) return std::string("AsString '") + x + "'";
        else if constexpr (std::is_same_v<decltype(x), std::int32_t>) return "AsInteger " + std::to_string(x);
        else return "AsCurrency " + std::to_string(x.scaled) + "e-4";
      },
      c.value);
  return std::string(c.column) + " " + v;
}

TEST_F(RowWriterTest, AssignmentRulesPerColumnKind) {
  // Limits apply to the scaled integer a column stores. NUMERIC(4,1) keeps tenths in 16 bits: 3276
  // becomes 32760 and fits, 3277 becomes 32770 and exceeds 32767. NUMERIC(9,2) keeps hundredths in
  // 32 bits: 21474836 becomes 2147483600 and fits, the next integer does not. Ties go to the even
  // digit, so 1.2350 gives 1.24 and 1.2250 gives 1.22, while 1.0051 is past the tie and gives
  // 1.01. Currency into text is formatted first and cut afterwards: -0.0312 becomes "-0.03" in
  // five characters.
  const Case cases[] = {
      // VARCHAR(5): trailing characters up to code 32 go, the rest is cut to five characters.
      {"TV", "abc   ", "[abc]", nullptr},
      {"TV", "  x", "[  x]", nullptr},
      {"TV", "abcdefgh", "[abcde]", nullptr},
      {"TV", "ab  cdef", "[ab  c]", nullptr},
      {"TV", "ab\t\r\n", "[ab]", nullptr},
      {"TV", "   ", "[]", nullptr},
      {"TV", "", "[]", nullptr},
      {"TV", "ação", "[ação]", nullptr},
      {"TV", "çãoéíóú", "[çãoéí]", nullptr},
      {"TV", "a€b", "[a?b]", nullptr},
      {"TV", std::int32_t{-42}, "[-42]", nullptr},
      {"TV", std::int32_t{12345678}, "[12345]", nullptr},
      {"TV", C(15000), "[1.5]", nullptr},
      {"TV", C(20000), "[2]", nullptr},
      {"TV", C(-312), "[-0.03]", nullptr},
      // CHAR(4): padded to its length.
      {"TC", "ab", "[ab  ]", nullptr},
      {"TC", "", "[    ]", nullptr},
      {"TC", "abcdef", "[abcd]", nullptr},
      {"TC", std::int32_t{7}, "[7   ]", nullptr},
      // SMALLINT
      {"TS", " 12 ", "[12]", nullptr},
      {"TS", "-32768", "[-32768]", nullptr},
      {"TS", "32767", "[32767]", nullptr},
      {"TS", "32768", nullptr, "Value out of range"},
      {"TS", "", "<NULL>", nullptr},
      {"TS", "1.5", nullptr, "'1.5' is not a valid integer value"},
      {"TS", "12a", nullptr, "'12a' is not a valid integer value"},
      {"TS", std::int32_t{-5}, "[-5]", nullptr},
      {"TS", std::int32_t{40000}, nullptr, "Value out of range"},
      {"TS", C(30000), "[3]", nullptr},
      {"TS", C(35000), nullptr, "'3.5' is not a valid integer value"},
      // INTEGER
      {"TI", "+7", "[7]", nullptr},
      {"TI", "2147483647", "[2147483647]", nullptr},
      {"TI", "2147483648", nullptr, "'2147483648' is not a valid integer value"},
      {"TI", " ", "<NULL>", nullptr},
      {"TI", std::int32_t{INT32_MIN}, "[-2147483648]", nullptr},
      {"TI", C(100000), "[10]", nullptr},
      {"TI", C(12500), nullptr, "'1.25' is not a valid integer value"},
      {"TI", C(-1), nullptr, "'-0.0001' is not a valid integer value"},
      {"INN", "", "[0]", nullptr},
      {"INN", "  ", "[0]", nullptr},
      // BIGINT
      {"TB", "9223372036854775807", "[9223372036854775807]", nullptr},
      {"TB", "9223372036854775808", nullptr, "'9223372036854775808' is not a valid integer value"},
      {"TB", std::int32_t{-1}, "[-1]", nullptr},
      {"TB", C(1230000), "[123]", nullptr},
      // NUMERIC(15,2): ties to the even neighbour.
      {"N2", C(12350), "[1.24]", nullptr},
      {"N2", C(12250), "[1.22]", nullptr},
      {"N2", C(-12350), "[-1.24]", nullptr},
      {"N2", C(10050), "[1.00]", nullptr},
      {"N2", C(10051), "[1.01]", nullptr},
      {"N2", C(INT64_MAX), "[922337203685477.58]", nullptr},
      {"N2", "1.235", "[1.24]", nullptr},
      {"N2", "1.225", "[1.22]", nullptr},
      {"N2", "  3.5 ", "[3.50]", nullptr},
      {"N2", "-.5", "[-0.50]", nullptr},
      {"N2", "", "<NULL>", nullptr},
      {"N2", "abc", nullptr, "'abc' is not a valid floating point value"},
      {"N2", "1,5", nullptr, "'1,5' is not a valid floating point value"},
      {"N2", std::int32_t{7}, "[7.00]", nullptr},
      {"N2NN", "", "[0.00]", nullptr},
      // NUMERIC(18,4): exact.
      {"N4", C(INT64_MAX), "[922337203685477.5807]", nullptr},
      {"N4", C(INT64_MIN), "[-922337203685477.5808]", nullptr},
      {"N4", "1.23456", "[1.2346]", nullptr},
      {"N4", "0.00005", "[0.0000]", nullptr},
      {"N4", "0.00015", "[0.0002]", nullptr},
      {"N4", "922337203685477.5808", nullptr, "Int64 overflow"},
      // Any number of decimals: those past the column's scale only round, once.
      {"N4", "0.0000000000000000000000000000000000000000000000000000000000001", "[0.0000]", nullptr},
      {"N4", "-0.000050000000000000000000000000000000000000000000000000000000000001", "[-0.0001]", nullptr},
      {"N4", "0.00005000000000000000000000000000000000000000000000000000000000000", "[0.0000]", nullptr},
      {"N2", "1.00500000000000000000000000000000000000000001", "[1.01]", nullptr},
      {"N2", "7.9999999999999999999999999999999999999999999999999999999999999999999999", "[8.00]", nullptr},
      {"N4", std::int32_t{5}, "[5.0000]", nullptr},
      // NUMERIC(4,1) is stored in a SMALLINT, NUMERIC(9,2) in an INTEGER.
      {"N1", std::int32_t{3276}, "[3276.0]", nullptr},
      {"N1", std::int32_t{3277}, nullptr, "Smallint overflow"},
      {"N1", C(123450), "[12.3]", nullptr},
      {"N1", C(123500), "[12.4]", nullptr},
      {"N9", std::int32_t{21474836}, "[21474836.00]", nullptr},
      {"N9", std::int32_t{21474837}, nullptr, "Integer overflow"},
      {"N9", C(10050), "[1.00]", nullptr},
      // DOUBLE PRECISION
      {"D", "2.25", "[2.250000000000000]", nullptr},
      {"D", "", "<NULL>", nullptr},
      {"D", "x", nullptr, "'x' is not a valid floating point value"},
      {"D", std::int32_t{3}, "[3.000000000000000]", nullptr},
      {"D", C(15000), "[1.500000000000000]", nullptr},
      {"DNN", "", "[0.000000000000000]", nullptr},
      // A type without a rule of its own travels as text.
      {"DT", "2024-02-29", "[2024-02-29]", nullptr},
      {"DT", "", "<NULL>", nullptr},
  };
  TIB_RowWriter w(t_->connection, t_->transaction, "TIPOS", kTiposColumns);
  w.Open();
  // Counts every case, refused ones included, so the stored keys have gaps. The pairs below
  // therefore record which key belongs to which case.
  int codigo = 0;
  // The pointers refer to elements of the cases array, which outlives this list.
  std::vector<std::pair<int, const Case*>> stored;
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    w.Append();
    w.FieldByName("CODIGO").AsInteger(++codigo);
    // The NOT NULL columns get a value so that Post does not refuse the row for a column the case
    // is not about. When one of them is the column under test, the assignment that follows
    // replaces the 9.
    for (const char* nn : {"INN", "N2NN", "DNN"}) w.FieldByName(nn).AsInteger(9);
    TIB_Column& col = w.FieldByName(c.column);
    try {
      // Picks the method at compile time from the type the variant holds: text, integer or
      // currency.
      std::visit(
          [&](auto v) {
            if constexpr (std::is_same_v<decltype(v), const char*>) col.AsString(v);
            else if constexpr (std::is_same_v<decltype(v), std::int32_t>) col.AsInteger(v);
            else col.AsCurrency(v);
          },
          c.value);
      // Reached only if the assignment did not throw, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr) << "accepted";
      w.Post();
      stored.emplace_back(codigo, &c);
    } catch (const DatabaseError& e) {
      ADD_FAILURE() << "database refused: " << e.what();
      // Gives up the row so that the next Append starts from the browse state.
      w.Cancel();
    } catch (const TargetError& e) {
      if (c.error) EXPECT_STREQ(e.what(), c.error);
      else ADD_FAILURE() << "refused: " << e.what();
      // A refused value must not end the row: the caller may still correct the field or cancel.
      EXPECT_EQ(w.State(), TIB_DatasetState::dssInsert);
      w.Cancel();
    }
  }
  std::string select = "SELECT CODIGO";
  // The brackets make trailing blanks visible, as in "[ab  ]". Joining NULL with text gives NULL
  // in SQL, so a NULL column stays distinct from an empty text, which shows as "[]".
  for (size_t i = 1; i < kTiposColumns.size(); ++i) select += ", '[' || " + kTiposColumns[i] + " || ']'";
  auto rows = Server().Query(db_, select + " FROM TIPOS ORDER BY CODIGO");
  // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(rows.size(), stored.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const Case& c = *stored[r].second;
    SCOPED_TRACE(Describe(c));
    // Keys were handed out in rising order and the rows are sorted by key, so position r is the
    // same case in both lists.
    ASSERT_EQ(rows[r][0], std::to_string(stored[r].first));
    for (size_t i = 1; i < kTiposColumns.size(); ++i) {
      const auto& got = rows[r][i];
      const std::string name = kTiposColumns[i];
      if (name == c.column) {
        EXPECT_EQ(got.value_or("<NULL>"), c.stored);
      } else if (name == "INN" || name == "N2NN" || name == "DNN") {
        // Only presence is checked, since these columns hold the filler 9.
        EXPECT_TRUE(got.has_value()) << name;
      } else {
        // Unassigned: NULL, also where the table declares a default.
        EXPECT_EQ(got, std::nullopt) << name;
      }
    }
  }
}

// Runs of ASCII go across a word at a time: a text converts as its characters do one by one,
// whatever its length and wherever the others stand, and never writes past the room it has.
TEST(TextConversion, Utf8ToLatin1ConvertsAsItsCharactersDoOneByOne) {
  // Valid characters of two, three and four bytes, followed by single bytes that are not complete
  // UTF-8 on their own. Both sorts interrupt a run of ASCII.
  const std::string others[] = {"\xC3\xA9", "\xC2\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xC3"};
  std::vector<std::vector<std::string>> texts;  // each as its characters
  // Letters that differ from one place to the next, so that a byte copied to the wrong place
  // shows.
  auto letters = [](std::size_t length) {
    std::vector<std::string> text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    return text;
  };
  // Lengths up to 25 cover three full words of eight bytes and one byte more, with every remainder
  // in between. Each foreign character is tried at every position, so it falls on both sides of
  // each word boundary. No letter repeats, because 25 is less than 26.
  for (std::size_t length = 0; length <= 25; ++length) {
    texts.push_back(letters(length));
    for (std::size_t p = 0; p < length; ++p) {
      for (const auto& other : others) {
        std::vector<std::string> text = letters(length);
        text[p] = other;
        texts.push_back(text);
      }
    }
  }
  for (const auto& characters : texts) {
    std::string text, expected;
    for (const auto& c : characters) {
      text += c;
      // The expected text is built by converting each character alone, where no run of ASCII
      // exists to take the faster way.
      expected += Utf8ToLatin1(c);
    }
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(Utf8ToLatin1(text), expected);
    // Goes from no room at all to one byte more than needed, so that cutting at each point, an
    // exact fit and spare room are all covered.
    for (std::size_t capacity = 0; capacity <= expected.size() + 1; ++capacity) {
      // Eight marker bytes follow the permitted room. A word written across the limit would change
      // them even when the returned length is right.
      std::string room(capacity + 8, '#');
      const std::size_t n = Utf8ToLatin1(text, room.data(), capacity);
      // The returned count must be the smaller of the capacity and the full length, and the bytes
      // must be the beginning of the full conversion.
      EXPECT_EQ(room.substr(0, n), expected.substr(0, capacity)) << capacity;
      EXPECT_EQ(room.substr(capacity), std::string(8, '#')) << capacity;
    }
  }
}

// A source text goes into every kind of column as its UTF-8 form does: the same bytes, length,
// padding and NULL, or the same refusal.
TEST(AssignmentRules, ACodedTextIsStoredAsItsUtf8) {
  using tarvo::firebird::ColumnKind;
  struct Column {
    const char* name;
    ColumnKind kind;
    short type, scale, length;
  };
  // Describes slots by hand in place of a prepared statement. DATE is given as a text type because
  // a kind without a rule of its own travels as text. The zero-length VARCHAR tests a column in
  // which nothing fits.
  const Column columns[] = {
      {"CHAR(6)", ColumnKind::Text, SQL_TEXT, 0, 6},          {"VARCHAR(6)", ColumnKind::Text, SQL_VARYING, 0, 6},
      {"VARCHAR(0)", ColumnKind::Text, SQL_VARYING, 0, 0},    {"INTEGER", ColumnKind::Integer, SQL_LONG, 0, 4},
      {"NUMERIC(15,2)", ColumnKind::Fixed, SQL_INT64, -2, 8}, {"DOUBLE", ColumnKind::Floating, SQL_DOUBLE, 0, 8},
      {"DATE", ColumnKind::Other, SQL_VARYING, 0, 256},
  };
  // CP850 bytes: 0x90 is 'É', 0xFF a no-break space, 0xD5 the dotless i that ISO8859_1 lacks.
  const char* const texts[] = {"",        "   ",        "ABC",         "ABC   ",     "  12 ",
                               "\x90XYZ", "ABCDEFGHIJ", "ABCDE\x90GH", "AB\x01\x01", "AB\xFF",
                               "AB\xD5",  "12.34",      "-7",          "1e3",        "2026-12-16"};
  const CodePage cp("CP850");
  for (const Column& c : columns) {
    for (const char* text : texts) {
      // Both settings are tried because a blank text may become either NULL or an empty text, and
      // the two ways in have to agree on which.
      for (bool blankIsNull : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " " + testing::PrintToString(std::string(text)) +
                     (blankIsNull ? " blank is NULL" : ""));
        // Buffer and indicator start with recognisable values, so a byte or indicator that only
        // one side writes shows up as a difference. An indicator of 7 is neither the 0 of a value
        // nor the -1 of NULL, and 300 bytes hold the longest column, 256, with its length prefix.
        struct Side {
          std::vector<char> data = std::vector<char>(300, '#');
          short indicator = 7;
          std::string error;
          tarvo::firebird::ColumnSlot slot;
        } viaUtf8, viaText;
        // Each slot points into its own Side, so the two must stay where they are; a copied Side
        // would still point at the original's buffer.
        for (Side* side : {&viaUtf8, &viaText}) {
          side->slot.kind = c.kind;
          side->slot.type = c.type;
          side->slot.scale = c.scale;
          side->slot.length = c.length;
          side->slot.nullable = true;
          side->slot.data = side->data.data();
          side->slot.indicator = &side->indicator;
        }
        // Each call has its own handler, so a refusal on one side does not keep the other from
        // running. The messages are compared afterwards, and two empty ones mean that both
        // accepted.
        try {
          tarvo::firebird::AssignString(viaUtf8.slot, cp.ToUtf8(text), blankIsNull);
        } catch (const TargetError& e) {
          viaUtf8.error = e.what();
        }
        try {
          tarvo::firebird::AssignText(viaText.slot, cp.Text(text), blankIsNull);
        } catch (const TargetError& e) {
          viaText.error = e.what();
        }
        EXPECT_EQ(viaText.error, viaUtf8.error);
        EXPECT_EQ(viaText.indicator, viaUtf8.indicator);
        // Compares the whole buffer, not just the part in use, so padding and leftovers must match
        // as well.
        EXPECT_EQ(viaText.data, viaUtf8.data);
      }
    }
  }
}

// A currency value into a floating column is the value its decimal text reads as, to the last bit.
TEST(AssignmentRules, ACurrencyIntoADoubleIsTheValueOfItsText) {
  // Doubles hold every integer only up to 2^53. For (2^53)+1 and the extremes of the 64-bit range,
  // converting the count to double and then dividing by 10000 can round twice and miss the nearest
  // value by the last bit.
  const std::int64_t values[] = {0,
                                 1,
                                 -1,
                                 15000,
                                 -312,
                                 12345,
                                 123456789,
                                 1LL << 53,
                                 (1LL << 53) + 1,
                                 -(1LL << 53) - 1,
                                 3333333333333333,
                                 INT64_MAX,
                                 INT64_MIN,
                                 -987654321987654321};
  for (std::int64_t scaled : values) {
    SCOPED_TRACE(scaled);
    // Starts at -1, as the indicator does, so an assignment that wrote nothing would be noticed.
    double stored = -1;
    short indicator = -1;
    tarvo::firebird::ColumnSlot slot;
    slot.kind = tarvo::firebird::ColumnKind::Floating;
    slot.type = SQL_DOUBLE;
    slot.data = reinterpret_cast<char*>(&stored);
    slot.indicator = &indicator;
    tarvo::firebird::AssignCurrency(slot, Currency::FromScaled(scaled));
    // The point is asked for explicitly because from_chars accepts no other decimal separator,
    // whatever the locale.
    const std::string text = CurrencyText(Currency::FromScaled(scaled), '.');
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0) << text;
    EXPECT_EQ(indicator, 0);
  }
}

TEST_F(RowWriterTest, PostedRowIsCommittedAtOnce) {
  TIB_RowWriter w(t_->connection, t_->transaction, "SECAO", valdrim::kColunasSecao);
  w.Open();
  w.Append();
  w.FieldByName("CODIGO").AsInteger(1);
  w.FieldByName("SECAO").AsString("CLASSE GLOBAL");
  w.Post();
  EXPECT_EQ(w.State(), TIB_DatasetState::dssBrowse);
  // No commit is called here. The row is visible to a reader given only the path because Post
  // committed it.
  EXPECT_EQ(Value(db_, "SELECT SECAO FROM SECAO WHERE CODIGO = 1"), "CLASSE GLOBAL");
}

// A stage finds its columns once, before the writer is opened, and writes every row through
// them; a name finds its column in any letter case.
TEST_F(RowWriterTest, ColumnsFoundOnceWriteEveryRow) {
  TIB_RowWriter w(t_->connection, t_->transaction, "SECAO", valdrim::kColunasSecao);
  // The references are taken before Open and used after it and after each Post, so the writer must
  // keep its column objects in place for its whole life. Replacing them on Open or Append would
  // leave these dangling.
  TIB_Column& codigo = w.FieldByName("CODIGO");
  TIB_Column& secao = w.FieldByName("secao");
  EXPECT_EQ(&secao, &w.FieldByName("SECAO"));
  EXPECT_EQ(secao.FieldName(), "SECAO");
  w.Open();
  for (int i = 1; i <= 3; ++i) {
    w.Append();
    // Append has to empty the columns; otherwise a field left unassigned would silently repeat the
    // row before.
    EXPECT_TRUE(secao.IsNull());
    codigo.AsInteger(i);
    secao.AsString("S" + std::to_string(i));
    w.Post();
  }
  auto rows = Server().Query(db_, "SELECT CODIGO || '=' || SECAO FROM SECAO ORDER BY CODIGO");
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(rows[i - 1][0], std::to_string(i) + "=S" + std::to_string(i));
}

TEST_F(RowWriterTest, RequiredFieldFailsBeforeAnythingIsSent) {
  TIB_RowWriter w(t_->connection, t_->transaction, "CLIENTES", valdrim::kColunasClientes);
  w.Open();
  w.Append();
  w.FieldByName("CODIGO").AsInteger(1);
  try {
    // NOME has not been assigned and may not be NULL. The writer itself must notice this: a
    // DatabaseError would mean that the row had already gone to the engine.
    w.Post();
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    ADD_FAILURE() << "sent to the database: " << e.what();
  } catch (const TargetError& e) {
    EXPECT_STREQ(e.what(), "NOME is a required field");
  }
  // The row and its CODIGO are kept, so filling in NOME and posting again is enough, without a
  // second Append.
  EXPECT_EQ(w.State(), TIB_DatasetState::dssInsert);
  w.FieldByName("NOME").AsString("");  // the empty text is not NULL
  w.Post();
  EXPECT_EQ(Value(db_, "SELECT '[' || NOME || ']' FROM CLIENTES"), "[]");
  // DIAVENCIMENTO was left unassigned and is stored as NULL, which COALESCE shows as -1.
  EXPECT_EQ(Value(db_, "SELECT COALESCE(DIAVENCIMENTO, -1) FROM CLIENTES"), "-1");
}

TEST_F(RowWriterTest, RefusedInsertKeepsTheRowAndEarlierRows) {
  TIB_RowWriter w(t_->connection, t_->transaction, "SUBSECAO", valdrim::kColunasSubSecao);
  w.Open();
  auto add = [&](int codigo) {
    w.Append();
    w.FieldByName("CODIGO").AsInteger(codigo);
    w.FieldByName("NOME").AsString("GRUPO " + std::to_string(codigo));
    w.FieldByName("NAOATUALIZA").AsString("N");
    w.Post();
  };
  add(1);
  add(2);
  try {
    // Repeats key 1, which only the engine can detect. The failure comes from Post, so the lambda
    // ends with the writer still holding the row.
    add(1);
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.IscCode(), 335544665) << e.what();  // unique key violation
  }
  EXPECT_EQ(w.State(), TIB_DatasetState::dssInsert);
  // The two earlier rows were committed by their own Post, so undoing the failed insert cannot
  // take them along. The inner select sorts the codes before they are joined.
  EXPECT_EQ(Value(db_, "SELECT CAST(LIST(CODIGO) AS VARCHAR(50)) FROM (SELECT CODIGO FROM SUBSECAO ORDER BY CODIGO)"),
            "1,2");
  // Leaves the insert state that the refused row kept, so that add can begin a new row.
  w.Cancel();
  EXPECT_EQ(w.State(), TIB_DatasetState::dssBrowse);
  add(3);
  // Rows 1, 2 and 3 are there and the repeated 1 is not.
  EXPECT_EQ(Value(db_, "SELECT COUNT(*) FROM SUBSECAO"), "3");
}

// The engine names a refused value in the connection's character set; the message the operator
// reads is UTF-8 like every other text of the program.
TEST_F(RowWriterTest, ARefusedValueIsNamedInTheMessageInUtf8) {
  TIB_RowWriter w(t_->connection, t_->transaction, "PRODUTOS", valdrim::kColunasProdutos);
  w.Open();
  // Called twice with the same accented key: the first call stores it, the second makes the engine
  // quote it back in its message.
  auto add = [&] {
    w.Append();
    w.FieldByName("CODIGO").AsString("AÇÃO-7");
    w.FieldByName("PRODUTO").AsString("Loção");
    w.Post();
  };
  add();
  try {
    add();
    ADD_FAILURE() << "a repeated key was taken";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.IscCode(), 335544665) << e.what();
    // The accented key must appear just as it was assigned, which fails if the engine's bytes are
    // passed on unconverted.
    EXPECT_NE(std::string(e.what()).find("Problematic key value is (\"CODIGO\" = 'AÇÃO-7')"), std::string::npos)
        << e.what();
  }
}

TEST_F(RowWriterTest, CancelWritesNothing) {
  TIB_RowWriter w(t_->connection, t_->transaction, "SECAO", valdrim::kColunasSecao);
  w.Open();
  w.Append();
  w.FieldByName("CODIGO").AsInteger(1);
  w.FieldByName("SECAO").AsString("X");
  w.Cancel();
  EXPECT_EQ(w.State(), TIB_DatasetState::dssBrowse);
  // Outside the insert state there is no row to receive a value, so the assignment throws instead
  // of being lost.
  EXPECT_THROW(w.FieldByName("SECAO").AsString("Y"), TargetError);  // not in insert state
  w.Append();
  EXPECT_TRUE(w.FieldByName("SECAO").IsNull());  // a new row starts empty
  w.FieldByName("CODIGO").AsInteger(2);
  w.FieldByName("SECAO").AsString("Y");
  w.Post();
  EXPECT_EQ(Value(db_, "SELECT CAST(LIST(CODIGO) AS VARCHAR(50)) FROM SECAO"), "2");
}

// A writer whose statements do not match its columns refuses every row the same way, however
// often it is tried: no later Open, Append or Post may act on a half-prepared statement.
TEST_F(RowWriterTest, AWriterThatFailedToPrepareFailsAgainAndWritesNothing) {
  struct Mismatch {
    std::vector<std::string> columns;
    const char* error;
  };
  const Mismatch cases[] = {
      // The select has one column more than the list: no slots were made.
      {{"CODIGO", "TV, TC"}, "The select statement of TIPOS does not match its columns"},
      // The insert's parameter names another column than the list: nothing was bound.
      {{"CODIGO", "TV /* x */"}, "FieldName: TV not found"},
  };
  for (const Mismatch& c : cases) {
    SCOPED_TRACE(c.columns.back());
    TIB_RowWriter w(t_->connection, t_->transaction, "TIPOS", c.columns);
    // The second attempt is the important one: something kept from the first failure could let
    // Open pass or change the error.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        w.Open();
        w.Append();
        ADD_FAILURE() << "attempt " << attempt << " accepted";
      } catch (const TargetError& e) {
        EXPECT_STREQ(e.what(), c.error) << "attempt " << attempt;
      }
      // After the failure the writer must be inert: no insert state, no assignments, and a Post
      // that quietly does nothing.
      EXPECT_NE(w.State(), TIB_DatasetState::dssInsert);
      EXPECT_THROW(w.FieldByName("CODIGO").AsInteger(1), TargetError);
      EXPECT_NO_THROW(w.Post());  // nothing to post
    }
  }
  // The connection goes on: a good writer beside them writes its row.
  TIB_RowWriter good(t_->connection, t_->transaction, "TIPOS", {"CODIGO", "TV"});
  // Open is not called on this writer; Append alone is enough to make it ready.
  good.Append();
  good.FieldByName("CODIGO").AsInteger(1);
  good.FieldByName("TV").AsString("ok");
  good.Post();
  // A count of 1 also shows that none of the failed attempts left a row.
  EXPECT_EQ(Value(db_, "SELECT COUNT(*) FROM TIPOS"), "1");
}

TEST_F(RowWriterTest, UnknownColumnAndBlankIsNull) {
  // The extra argument names the columns in which a blank text becomes NULL; for other text
  // columns it stays an empty text.
  TIB_RowWriter w(t_->connection, t_->transaction, "PRODUTOS", valdrim::kColunasProdutos,
                  valdrim::kBlankIsNullProdutos);
  w.Open();
  w.Append();
  try {
    w.FieldByName("PRECO");
    ADD_FAILURE();
  } catch (const TargetError& e) {
    EXPECT_STREQ(e.what(), "FieldName: PRECO not found");
  }
  w.FieldByName("CODIGO").AsString("7891234567890");
  w.FieldByName("PRODUTO").AsString("DIPIRONA 500MG");
  // The same three blanks go into two columns. CODIGOAUXILIAR is on the list and ends up NULL;
  // APRESENTACAO is not and is stored as an empty text, its trailing blanks removed.
  w.FieldByName("CODIGOAUXILIAR").AsString("   ");
  w.FieldByName("APRESENTACAO").AsString("   ");
  w.FieldByName("TRIBUTACAO").AsString("Substituição Tributária");
  // A currency of zero is a value, not a missing one, so the column reads back as 0 and not as
  // NULL.
  w.FieldByName("ESTOQUEATUAL").AsCurrency(Currency{});
  w.Post();
  auto rows = Server().Query(db_,
                             "SELECT CODIGOAUXILIAR, '[' || APRESENTACAO || ']', TRIBUTACAO, "
                             "ESTOQUEATUAL, IMPRIMIR FROM PRODUTOS");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::nullopt);
  EXPECT_EQ(rows[0][1], "[]");
  EXPECT_EQ(rows[0][2], "Substituição Tributária");
  EXPECT_EQ(rows[0][3], "0.000000000000000");
  EXPECT_EQ(rows[0][4], std::nullopt);  // its default is not filled in
}

}  // namespace
