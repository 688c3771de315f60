// Broken tables: each is refused with the message the caller and sysop see, or
// opens and can be browsed, listed, searched and shown without a crash. No byte of
// any of them changes.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

namespace {

// Three records of every field type.
TableSpec sound_spec() {
  TableSpec spec;
  spec.fields = {
      {"NAME", 'C', 10}, {"BORN", 'D', 8}, {"PRICE", 'N', 8, 2}, {"OK", 'L', 1}, {"NOTES", 'M', 10}};
  spec.records.push_back(record_bytes(spec, {"Alice", "19700101", "   12.50", "T", "0000000001"}));
  spec.records.push_back(record_bytes(spec, {"Bob", "19801231", "    3.00", "F", ""}));
  spec.records.push_back(record_bytes(spec, {"Carol", "", "", "", ""}, '*'));
  return spec;
}

void put16(std::string &bytes, size_t at, unsigned value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char((value >> 8) & 0xFF);
}

void put32(std::string &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A header fault: the message names the file as the caller gave it.
struct Refused {
  const char *name;
  std::function<std::string()> bytes;
};

std::string not_dbase_message(const std::string &path) {
  return "Error: File " + path + " is not a dBASE III file";
}

std::string cannot_open_message(const std::string &path) { return "Error: Can not open file " + path; }

// Runs a session that must be refused at the open, and checks what the caller saw
// and the one line the sysop finds in the log, naming the file.
void expect_refused(const std::vector<std::string> &words, const std::string &message,
                    const SessionResult &r) {
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 1) << r.log;
  EXPECT_NE(r.log.find("] ROWLEX ! " + words[0] + ": "), std::string::npos) << r.log;
  Screen s = render_screen(r.output);
  EXPECT_EQ(s.row(0), message) << s.text();
}

TEST(MalformedTables, HeaderFaultsAreRefusedAsNotDbaseAndLeaveTheFile) {
  const Refused cases[] = {
      {"MONTH0.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         b[2] = 0;
         return b;
       }},
      {"HEADER64.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put16(b, 8, 64);
         return b;
       }},
      {"HEADER0.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put16(b, 8, 0);
         return b;
       }},
      {"RECLEN0.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put16(b, 10, 0);
         return b;
       }},
      // The fields need 37 bytes and the deletion flag one more.
      {"RECLEN37.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put16(b, 10, 37);
         return b;
       }},
      {"LONGFIELD.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         b[32 + 16] = char(250);  // NAME C 250 in a record of 38 bytes
         return b;
       }},
      {"CUTDESC.DBF", [] { return table_bytes(sound_spec()).substr(0, 32 + 32 * 2 + 7); }},
      {"CUTHEADER.DBF", [] { return table_bytes(sound_spec()).substr(0, 20); }},
      {"HEADERBEYOND.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put16(b, 8, 60000);  // descriptors declared far beyond the file
         return b;
       }},
      {"EMPTY.DBF", [] { return std::string(); }},
  };
  TempDir dir;
  for (const Refused &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    std::string bytes = c.bytes();
    ASSERT_TRUE(write_file(path, bytes));
    for (const std::vector<std::string> &rights :
         {std::vector<std::string>{}, std::vector<std::string>{"del"}}) {
      std::vector<std::string> words = {path};
      words.insert(words.end(), rights.begin(), rights.end());
      SessionResult r = run_session(words, " NAE");
      expect_refused(words, not_dbase_message(path), r);
      EXPECT_EQ(read_file(path), bytes);
    }
  }
}

// A version byte of no kind this door knows: refused, saying the byte.
TEST(MalformedTables, UnknownVersionBytesAreRefusedSayingWhatWasFound) {
  TempDir dir;
  for (int version : {0x00, 0x04, 0x8C}) {
    SCOPED_TRACE(version);
    char name[16];
    snprintf(name, sizeof name, "V%02X.DBF", unsigned(version));
    std::string path = dir.file(name);
    std::string bytes = table_bytes(sound_spec());
    bytes[0] = char(version);
    ASSERT_TRUE(write_file(path, bytes));
    SessionResult r = run_session({path, "del"}, " NAE");
    expect_refused({path}, "Error: File " + path + " is not a table this door opens", r);
    char reason[32];
    snprintf(reason, sizeof reason, "version byte 0x%02X", unsigned(version));
    EXPECT_NE(r.log.find("ROWLEX ! " + path + ": " + reason + ": not a table this door opens\n"),
              std::string::npos)
        << r.log;
    EXPECT_EQ(r.errors, "rowlex: " + path + ": " + reason + ": not a table this door opens\n");
    EXPECT_EQ(read_file(path), bytes);
  }
}

TEST(MalformedTables, DirectoryIsRefusedAsNotOpened) {
  TempDir dir;
  std::string path = dir.file("FOLDER.DBF");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  SessionResult r = run_session({path, "del"}, " ");
  expect_refused({path}, cannot_open_message(path), r);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A session run under another user (for a root test run, which no permission stops).
SessionResult run_session_as(uid_t uid, gid_t gid, const std::vector<std::string> &words,
                             const std::string &keys) {
  SessionResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() != uid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(99);
    SessionResult r = run_session(words, keys);
    std::string blob =
        std::to_string(r.status) + "\n" + std::to_string(r.log.size()) + "\n" + r.log + r.output;
    const char *p = blob.data();
    size_t left = blob.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string blob;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    blob.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the session as another user could not run (status " << status << ")";
    return result;
  }
  size_t first = blob.find('\n');
  size_t second = blob.find('\n', first + 1);
  result.status = std::stoi(blob.substr(0, first));
  size_t log_size = std::stoul(blob.substr(first + 1, second - first - 1));
  result.log = blob.substr(second + 1, log_size);
  result.output = blob.substr(second + 1 + log_size);
  return result;
}

TEST(MalformedTables, FileWithoutReadOrWritePermissionIsRefusedAsNotOpened) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid == 0) {
    const passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user nobody";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // the other user must reach the files
  const std::string bytes = table_bytes(sound_spec());
  const struct {
    const char *name;
    mode_t mode;
  } cases[] = {{"WRITEONLY.DBF", 0222}, {"NOACCESS.DBF", 0000}};  // a read-only one opens
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(write_file(path, bytes));
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    SessionResult r = run_session_as(uid, gid, {path, "del"}, " NAE");
    expect_refused({path}, cannot_open_message(path), r);
    EXPECT_NE(r.log.find(path + ": cannot open: Permission denied\n"), std::string::npos) << r.log;
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(read_file(path), bytes);
  }
}

// Tables that open although they are odd or damaged. A caller browses each, looks
// at the structure and help, lists and searches it, and leaves; nothing is written.
struct Odd {
  const char *name;
  std::function<std::string()> bytes;
  std::string header_line;  // the record view's "Record  n/count" of record 1
  bool one_page = true;     // a record fits one screen, so the keys reach both searches
};

const char BROWSE[] =
    " "  // the start-up screen
    "NNPTB"
    "G2\r"  // moving about, Goto
    "S"
    "          "
    "s"  // the structure, paged, stopped
    "?"
    " "  // help
    "L1\r"
    "         "
    "n"  // List from record 1, paged, stopped
    "Fe\r\r\r"
    "\0 \0 \0n"  // Find in all fields, hits shown, stopped
    "Fe\r\r"
    "R"
    "\0 \0 \0s"  // Find showing whole records
    "I"
    " "  // the Info screen
    "X"
    " ";  // leave
const std::string BROWSE_KEYS(BROWSE, sizeof BROWSE - 1);

TEST(MalformedTables, OddTablesOpenAndAreBrowsedWithoutAChange) {
  const Odd cases[] = {
      {"CUTRECORD.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         return b.substr(0, b.size() - 1 - 20);  // no end mark, record 3 cut in half
       },
       "Record  1/2"},  // the records the file holds whole
      {"CUTFIRST.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         return b.substr(0, 32 * 6 + 1 + 5);  // only 5 bytes of record 1
       },
       "Record  1/0"},
      {"COUNTBEYOND.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put32(b, 4, 4000000000u);
         return b;
       },
       "Record  1/3"},
      {"MAXCOUNT.DBF",
       [] {
         auto b = table_bytes(sound_spec());
         put32(b, 4, 0xFFFFFFFFu);
         return b;
       },
       "Record  1/3"},
      {"ODDTYPES.DBF",
       [] {
         TableSpec spec;
         spec.fields = {{"FLOAT", 'F', 6},   {"BIN", 'B', 4},    {"NUL", '\0', 3},
                        {"HIGH", '\xff', 3}, {"ESC", '\x1b', 3}, {"LOWER", 'c', 3}};
         spec.records.push_back(record_bytes(spec, {"1.5", "abcd", "xyz", "hi", "esc", "low"}));
         return table_bytes(spec);
       },
       "Record  1/1"},
      {"ZEROFIELD.DBF",
       [] {
         TableSpec spec;
         spec.fields = {{"EMPTY", 'C', 0}, {"NAME", 'C', 5}, {"NONE", 'N', 0}, {"NODATE", 'D', 0}};
         spec.records.push_back(record_bytes(spec, {"", "Eve", "", ""}));
         return table_bytes(spec);
       },
       "Record  1/1"},
      {"MANYFIELDS.DBF",
       [] {
         TableSpec spec;
         std::vector<std::string> values;
         for (int i = 0; i < 255; i++) {
           spec.fields.push_back({"F" + std::to_string(i + 1), i % 3 == 0 ? 'N' : 'C', 3});
           values.push_back(i % 3 == 0 ? std::to_string(i % 1000).substr(0, 3)
                                       : "e" + std::to_string(i % 100));
         }
         spec.records.push_back(record_bytes(spec, values));
         spec.records.push_back(record_bytes(spec, values, '*'));
         return table_bytes(spec);
       },
       "Record  1/2", false},
      {"LONGFIELDS.DBF",
       [] {
         TableSpec spec;
         spec.fields = {{"LONG", 'C', 255}, {"LONGDATE", 'D', 255}, {"LONGNUM", 'N', 255, 254}};
         spec.records.push_back(
             record_bytes(spec, {std::string(255, 'e'), std::string(255, '9'), std::string(255, '1')}));
         return table_bytes(spec);
       },
       "Record  1/1"},
      {"BADDATES.DBF",
       [] {
         TableSpec spec;
         spec.fields = {{"D", 'D', 8}, {"SHORT", 'D', 3}, {"WIDE", 'D', 12}};
         spec.records.push_back(record_bytes(spec, {"NotAYear", "199", "99999999e999"}));
         spec.records.push_back(record_bytes(spec, {std::string(8, '\0'), "", "-1-1-1"}));
         return table_bytes(spec);
       },
       "Record  1/2"},
      {"SHORTHEADER.DBF",
       [] {
         // header_length 98: two descriptors and two stray bytes before the records.
         TableSpec spec;
         spec.fields = {{"A", 'C', 4}, {"B", 'C', 4}};
         spec.records.push_back(record_bytes(spec, {"e1", "e2"}));
         std::string b = table_bytes(spec);
         b.insert(32 * 3 + 1, "\x0d\x1a");
         put16(b, 8, 32 * 3 + 1 + 2);
         return b;
       },
       "Record  1/1"},
      {"EMPTYTABLE.DBF",
       [] {
         TableSpec spec = sound_spec();
         spec.records.clear();
         return table_bytes(spec);
       },
       "Record  1/0"},
  };
  TempDir dir;
  for (const Odd &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    std::string bytes = c.bytes();
    ASSERT_TRUE(write_file(path, bytes));

    SessionResult first = run_session({path}, " ");
    EXPECT_EQ(first.status, 0);
    Screen view = render_screen(first.output);
    EXPECT_GE(view.find_row(c.header_line), 0) << view.text();

    for (int lines : {24, 3}) {
      SCOPED_TRACE(lines);
      SessionOptions options;
      options.lines = lines;
      SessionResult r = run_session({path, "f"}, BROWSE_KEYS, options);
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(r.timed_out);
      // On a whole screen the caller got as far as both searches (on a tiny one the
      // prompts take the keys in other places).
      size_t first_search = r.log.find("ROWLEX ? Searched 'e'");
      if (lines == 24 && c.one_page) {
        EXPECT_NE(first_search, std::string::npos) << r.log;
        EXPECT_NE(r.log.find("ROWLEX ? Searched 'e'", first_search + 1), std::string::npos) << r.log;
      }
      EXPECT_NE(r.log.find("ROWLEX < Close " + std::string(c.name)), std::string::npos) << r.log;
      EXPECT_EQ(read_file(path), bytes);
    }
  }
}

}  // namespace
