#include "table/dbf_name.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

const char *dbf_name_file_part(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool dbf_name_with_extension(const char *path, char *out, size_t size) {
  if (size == 0) return false;
  const char *file = dbf_name_file_part(path);
  const char *extension = *file && !strchr(file, '.') ? ".DBF" : "";
  size_t length = strlen(path), added = strlen(extension);
  if (length + added >= size) {
    out[0] = 0;
    return false;
  }
  memcpy(out, path, length);
  memcpy(out + length, extension, added + 1);
  return true;
}

bool dbf_name_same_but_case(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

namespace {

// directory (with its '/', or "") and file joined into out.
bool with_file_part(const char *directory, const char *file, char *out, size_t size) {
  int n = snprintf(out, size, "%s%s", directory, file);
  return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace

DbfNameResult dbf_name_resolve(const char *path, char *out, size_t size, char *other, size_t other_size) {
  if (other_size > 0) other[0] = 0;
  if (!dbf_name_with_extension(path, out, size)) return DBF_NAME_TOO_LONG;
  struct stat info;
  // Only a name that is certainly not there is looked for in another case; any
  // other failure (no search right on the directory, say) is for the open to tell.
  if (stat(out, &info) == 0 || errno != ENOENT) return DBF_NAME_EXACT;
  const char *file = dbf_name_file_part(out);
  if (!*file) return DBF_NAME_MISSING;

  // The directory as typed: "" for the current one, "/" for the root.
  size_t directory_length = static_cast<size_t>(file - out);
  char directory[PATH_MAX];
  if (directory_length >= sizeof directory) return DBF_NAME_MISSING;
  memcpy(directory, out, directory_length);
  directory[directory_length] = 0;
  DIR *dir = opendir(directory_length ? directory : ".");
  if (!dir) return DBF_NAME_MISSING;
  // The two first candidates in byte order, so that the choice and the message do
  // not depend on the order of the directory.
  char first[NAME_MAX + 1] = "", second[NAME_MAX + 1] = "";
  int found = 0;
  while (struct dirent *entry = readdir(dir)) {
    if (!dbf_name_same_but_case(entry->d_name, file)) continue;
    found++;
    if (!first[0] || strcmp(entry->d_name, first) < 0) {
      memcpy(second, first, sizeof second);
      snprintf(first, sizeof first, "%s", entry->d_name);
    } else if (!second[0] || strcmp(entry->d_name, second) < 0) {
      snprintf(second, sizeof second, "%s", entry->d_name);
    }
  }
  closedir(dir);
  if (found == 0) return DBF_NAME_MISSING;
  if (found > 1 && !with_file_part(directory, second, other, other_size) && other_size > 0) {
    other[0] = 0;
  }
  if (!with_file_part(directory, first, out, size)) {
    if (other_size > 0) other[0] = 0;
    return DBF_NAME_TOO_LONG;
  }
  return found > 1 ? DBF_NAME_AMBIGUOUS : DBF_NAME_OTHER_CASE;
}

bool dbf_name_index_beside(const char *table_path, char *out, size_t size) {
  if (size > 0) out[0] = 0;
  const char *file = dbf_name_file_part(table_path);
  const char *dot = strrchr(file, '.');
  const size_t base = dot ? size_t(dot - table_path) : strlen(table_path);
  static const char *const EXTENSIONS[] = {".MDX", ".NDX", ".NTX", ".CDX", ".IDX"};
  for (const char *extension : EXTENSIONS) {
    char wanted[1024];
    if (base + 5 > sizeof wanted) return false;
    memcpy(wanted, table_path, base);
    memcpy(wanted + base, extension, 5);
    char found[1024], other[2];
    DbfNameResult result = dbf_name_resolve(wanted, found, sizeof found, other, sizeof other);
    struct stat st;
    // Two files differing in case only are an index all the same.
    if (result == DBF_NAME_OTHER_CASE || result == DBF_NAME_AMBIGUOUS ||
        (result == DBF_NAME_EXACT && stat(found, &st) == 0)) {
      snprintf(out, size, "%s", found);
      return true;
    }
  }
  return false;
}
