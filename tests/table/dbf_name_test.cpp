// From the table path on the command line to the file that is opened: the
// extension rule on the file part, and the lookup in another case.
#include "table/dbf_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"

namespace {

TEST(DbfName, ExtensionIsAddedWhenTheFilePartHasNoDot) {
  struct Case {
    const char *path, *made;
  };
  const Case cases[] = {
      {"PHONES", "PHONES.DBF"},
      {"./phones", "./phones.DBF"},
      {"../data/phones", "../data/phones.DBF"},
      {"/srv/data.v2/phones", "/srv/data.v2/phones.DBF"},
      {"lower/phones", "lower/phones.DBF"},
      {"phones.dbf", "phones.dbf"},
      {"/srv/tables/phones.v2", "/srv/tables/phones.v2"},
      {".phones", ".phones"},
      {"tables/", "tables/"},  // no file part: nothing to name
  };
  for (const Case &c : cases) {
    char out[64] = "untouched";
    EXPECT_TRUE(dbf_name_with_extension(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.made) << c.path;
  }
  char small[11];
  EXPECT_TRUE(dbf_name_with_extension("ABCDEF", small, sizeof small));  // "ABCDEF.DBF" fits
  EXPECT_FALSE(dbf_name_with_extension("ABCDEFG", small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_STREQ(dbf_name_file_part("/srv/data.v2/phones"), "phones");
  EXPECT_STREQ(dbf_name_file_part("phones"), "phones");
}

TEST(DbfName, SameButCase) {
  EXPECT_TRUE(dbf_name_same_but_case("phones.dbf", "PHONES.DBF"));
  EXPECT_TRUE(dbf_name_same_but_case("Phones.Dbf", "pHONES.dBF"));
  EXPECT_FALSE(dbf_name_same_but_case("phones.dbf", "phones.dbf~"));
  EXPECT_FALSE(dbf_name_same_but_case("phones.db", "phones.dbf"));
  EXPECT_FALSE(dbf_name_same_but_case("phones_dbf", "phones.dbf"));
  // Only ASCII letters fold: bytes above 127 are compared as they are.
  EXPECT_FALSE(dbf_name_same_but_case("m\xc3\xbcller", "M\xc3\x9cLLER"));
}

TEST(DbfName, ResolvedInTheFilesDirectory) {
  struct Case {
    const char *name;
    std::vector<std::string> files;  // made in a fresh directory; "a/" is a directory
    std::string path;                // relative to that directory
    DbfNameResult result;
    std::string opened, other;
  };
  const Case cases[] = {
      {"exact", {"PHONES.DBF"}, "PHONES", DBF_NAME_EXACT, "PHONES.DBF", ""},
      {"upper case finds lower", {"phones.dbf"}, "PHONES", DBF_NAME_OTHER_CASE, "phones.dbf", ""},
      {"lower case finds upper", {"PHONES.DBF"}, "phones", DBF_NAME_OTHER_CASE, "PHONES.DBF", ""},
      {"the exact name wins over others",
       {"PHONES.DBF", "phones.dbf"},
       "PHONES",
       DBF_NAME_EXACT,
       "PHONES.DBF",
       ""},
      {"two candidates",
       {"phones.dbf", "Phones.DBF"},
       "PHONES",
       DBF_NAME_AMBIGUOUS,
       "Phones.DBF",
       "phones.dbf"},
      {"three candidates name the first two",
       {"phones.dbf", "Phones.DBF", "PHONES.dbf"},
       "PHONES",
       DBF_NAME_AMBIGUOUS,
       "PHONES.dbf",
       "Phones.DBF"},
      {"in a subdirectory",
       {"lower/", "lower/phones.dbf"},
       "lower/phones",
       DBF_NAME_OTHER_CASE,
       "lower/phones.dbf",
       ""},
      {"dot in a directory name",
       {"data.v2/", "data.v2/PHONES.DBF"},
       "data.v2/PHONES",
       DBF_NAME_EXACT,
       "data.v2/PHONES.DBF",
       ""},
      {"dot directory", {"phones.dbf"}, "./phones", DBF_NAME_OTHER_CASE, "./phones.dbf", ""},
      {"dot-dot directory",
       {"data/", "data/PHONES.DBF", "sub/"},
       "sub/../data/phones",
       DBF_NAME_OTHER_CASE,
       "sub/../data/PHONES.DBF",
       ""},
      {"an extension of its own", {"PHONES.V1"}, "phones.v1", DBF_NAME_OTHER_CASE, "PHONES.V1", ""},
      {"no extension, no dot: none found", {"phones"}, "PHONES", DBF_NAME_MISSING, "PHONES.DBF", ""},
      {"only the file part is looked up in another case",
       {"LOWER/", "LOWER/phones.dbf"},
       "lower/phones",
       DBF_NAME_MISSING,
       "lower/phones.DBF",
       ""},
      {"not there at all", {"OTHER.DBF"}, "PHONES", DBF_NAME_MISSING, "PHONES.DBF", ""},
      {"no such directory", {}, "none/PHONES", DBF_NAME_MISSING, "none/PHONES.DBF", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string &f : c.files) {
      if (f.back() == '/') {
        ASSERT_EQ(mkdir(dir.file(f).c_str(), 0755), 0);
      } else {
        ASSERT_TRUE(write_file(dir.file(f), "x"));
      }
    }
    char out[256] = "untouched", other[256] = "untouched";
    std::string path = dir.file(c.path);
    EXPECT_EQ(dbf_name_resolve(path.c_str(), out, sizeof out, other, sizeof other), c.result);
    EXPECT_EQ(out, dir.file(c.opened));
    EXPECT_EQ(other, c.other.empty() ? "" : dir.file(c.other));
  }
}

TEST(DbfName, RelativeToTheCurrentDirectoryAndTooLong) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("phones.dbf"), "x"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  char out[64], other[64];
  DbfNameResult result = dbf_name_resolve("PHONES", out, sizeof out, other, sizeof other);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(result, DBF_NAME_OTHER_CASE);
  EXPECT_STREQ(out, "phones.dbf");

  char small[8];
  EXPECT_EQ(dbf_name_resolve("ABCDEFGH", small, sizeof small, other, sizeof other), DBF_NAME_TOO_LONG);
}

}  // namespace
