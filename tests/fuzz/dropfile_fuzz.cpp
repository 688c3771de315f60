// Drop files: every input is parsed under each of the four names (the name picks
// the format), with both name choices of DOOR32.SYS, into full and tiny error
// buffers, and once read back from a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "front/dropfile.h"

namespace {

// The two tables are paired by index, so a new format needs an entry at the same place in both,
// and the counts of 4 below must follow. The lower-case name and the one with a directory in front
// have to be recognised like the plain ones.
const char *const NAMES[] = {"DOOR32.SYS", "door.sys", "DORINFO1.DEF", "node7/CHAIN.TXT"};
const DropFileKind KINDS[] = {DROPFILE_DOOR32, DROPFILE_DOOR_SYS, DROPFILE_DORINFO, DROPFILE_CHAIN_TXT};

// A text field: NUL-terminated inside its buffer.
void check_text(const char *text, const char *what) {
  // strnlen stops at the buffer's end, so a missing NUL shows as a length equal to
  // DROPFILE_TEXT_SIZE instead of a read past the field.
  size_t length = strnlen(text, DROPFILE_TEXT_SIZE);
  FUZZ_CHECK(length < DROPFILE_TEXT_SIZE, "a drop-file text without its NUL", what);
  // Trimmed in front (a cut text, or one that holds a NUL, may end in a blank).
  if (length > 0)
    FUZZ_CHECK(text[0] != ' ' && text[0] != '\t', "a drop-file text not trimmed",
               std::string(what) + ": '" + text + "'");
}

// With full set the buffer had room for the whole text, so its content is checked too. A cut text
// may be empty or end inside the path, so there just the NUL counts.
void check_error(const char *error, size_t size, const char *path, bool full) {
  if (size == 0) return;
  size_t length = strnlen(error, size);
  FUZZ_CHECK(length < size, "an error text without its NUL");
  if (full) {
    FUZZ_CHECK(length > 0, "a refused drop file without an error text", path);
    // The text must begin with the path exactly as it was passed in, directory included.
    FUZZ_CHECK(strncmp(error, path, strlen(path)) == 0, "an error that does not name the file", error);
    FUZZ_CHECK(strchr(error, '\n') == nullptr, "an error of more than one line", error);
  }
}

// Compares field by field, since a memcmp would also see padding and the bytes behind each text's
// NUL, which can differ between equal results.
bool same(const DropFile &a, const DropFile &b) {
  return a.kind == b.kind && a.line_count == b.line_count && strcmp(a.caller_name, b.caller_name) == 0 &&
         strcmp(a.real_name, b.real_name) == 0 && strcmp(a.alias, b.alias) == 0 &&
         a.screen_lines == b.screen_lines && a.time_left == b.time_left &&
         strcmp(a.bbs_name, b.bbs_name) == 0 && strcmp(a.sysop_name, b.sysop_name) == 0 &&
         strcmp(a.software, b.software) == 0 && a.comm_type == b.comm_type &&
         a.comm_handle == b.comm_handle && a.com_port == b.com_port && a.node == b.node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > DROPFILE_MAX_BYTES) return 0;
  const char *bytes = reinterpret_cast<const char *>(data);

  // The reference for a refused file: whatever the parser leaves in its output for a name that
  // matches no format.
  DropFile cleared;
  dropfile_parse("NOT-A-DROP-FILE", "", 0, false, &cleared, nullptr, 0);

  for (int k = 0; k < 4; k++) {
    for (int real_name = 0; real_name < 2; real_name++) {
      // The name choice is varied for DOOR32.SYS alone, which makes five parses here per input:
      // two for it and one for each other format.
      if (real_name && KINDS[k] != DROPFILE_DOOR32) continue;
      DropFile file;
      // The fill holds no zero byte, so a text the parser forgot to set fails the NUL check, and
      // other stale fields differ from the cleared reference.
      memset(&file, 0xA5, sizeof file);
      char error[256];
      // Starting from 'x' makes the empty text expected on success something the parser must have
      // written itself.
      memset(error, 'x', sizeof error);
      DropFileResult result =
          dropfile_parse(NAMES[k], bytes, size, real_name != 0, &file, error, sizeof error);
      FUZZ_CHECK(result == DROPFILE_OK || result == DROPFILE_BAD,
                 "a drop file with a known name gave another result", NAMES[k]);
      if (result == DROPFILE_OK) {
        FUZZ_CHECK(file.kind == KINDS[k], "a drop file parsed as another format", NAMES[k]);
        FUZZ_CHECK(file.line_count > 0, "a parsed drop file of no lines");
        FUZZ_CHECK(file.screen_lines <= HOST_MAX_SCREEN_LINES, "a screen length beyond the limit",
                   std::to_string(file.screen_lines));
        check_text(file.caller_name, "caller_name");
        check_text(file.real_name, "real_name");
        check_text(file.alias, "alias");
        check_text(file.bbs_name, "bbs_name");
        check_text(file.sysop_name, "sysop_name");
        check_text(file.software, "software");
        FUZZ_CHECK(file.caller_name[0] != '\0', "a parsed drop file without a caller name");
        if (KINDS[k] == DROPFILE_DOOR32) {
          FUZZ_CHECK(file.comm_type >= 0 && file.comm_type <= 2, "a DOOR32.SYS comm type out of range",
                     std::to_string(file.comm_type));
        } else {
          FUZZ_CHECK(file.comm_type == -1 && file.comm_handle == -1, "a comm type outside DOOR32.SYS");
        }
        FUZZ_CHECK(error[0] == '\0', "an error text on success", error);
      } else {
        // A caller that ignores the result must not find half a parse, so every compared field has
        // to be back at its cleared value.
        FUZZ_CHECK(same(file, cleared), "a refused drop file left filled in");
        check_error(error, sizeof error, NAMES[k], true);
      }

      // The same parse into error buffers too small for the text.
      for (size_t tiny : {size_t(1), size_t(7)}) {
        // One byte larger than the biggest size tried, so there is a filled byte behind the end to
        // watch in both rounds.
        char small[8];
        memset(small, 'x', sizeof small);
        DropFile again;
        // This local hides the function same() up to the end of the loop body.
        DropFileResult same = dropfile_parse(NAMES[k], bytes, size, real_name != 0, &again, small, tiny);
        FUZZ_CHECK(same == result, "a parse that depends on the error buffer");
        check_error(small, tiny, NAMES[k], false);
        FUZZ_CHECK(fuzz::untouched(small, tiny, sizeof small), "an error written beyond its buffer");
      }
      if (result == DROPFILE_OK) {
        DropFile again;
        // Passing no error buffer at all must work as well, and must give the same fields.
        dropfile_parse(NAMES[k], bytes, size, real_name != 0, &again, nullptr, 0);
        FUZZ_CHECK(same(again, file), "two parses of one file differ");
      }
    }
  }

  // Read back from a file under one of the names (the input picks which).
  int k = size > 0 ? data[0] % 4 : 0;
  // CHAIN.TXT is written without its node7 directory, which this code does not create under the
  // work directory.
  std::string path = fuzz::work_dir() + "/" + (k == 3 ? "CHAIN.TXT" : NAMES[k]);
  fuzz::write_whole(path, data, size);
  DropFile read_back;
  char error[256];
  DropFileResult read_result = dropfile_read(path.c_str(), false, &read_back, error, sizeof error);
  DropFile parsed;
  // Parsing the same bytes under the same path gives the answer that the read has to match.
  DropFileResult parse_result = dropfile_parse(path.c_str(), bytes, size, false, &parsed, nullptr, 0);
  FUZZ_CHECK(read_result == parse_result, "reading a drop file differs from parsing its bytes");
  if (read_result == DROPFILE_OK)
    FUZZ_CHECK(same(read_back, parsed), "a drop file read differs from its parse");
  return 0;
}
