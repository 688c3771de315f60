// rowlex-gen: writes dBASE III tables for the demo, the tests and the benchmarks.
//
//   rowlex-gen sample OUT.DBF                 the sample phone list (40 records, memo field),
//                                             its notes in OUT.DBT beside it
//   rowlex-gen bench N OUT.DBF                N records of the 144-byte benchmark layout
//   rowlex-gen wide NFIELDS OUT.DBF [N]       NFIELDS fields of mixed types, N records (3)
//   rowlex-gen memos N OUT.DBF                N records (NAME C 20, NOTES M 10), each with a
//                                             memo of 1 KB in OUT.DBT, both written in
//                                             large pieces
//
// The bytes are laid out here by hand, apart from the table engine, so that the
// generator checks the engine rather than agreeing with it. Every run writes the
// same bytes: the header date is fixed and the varied content comes from a seeded
// generator. Records are streamed, so a bench table of any size needs no memory.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The header date of every table written here: 2024-05-17.
constexpr uint8_t HEADER_YEAR = 124;
constexpr uint8_t HEADER_MONTH = 5;
constexpr uint8_t HEADER_DAY = 17;

struct Field {
  const char *name;
  char type;
  int length;
  int decimals;
};

struct Writer {
  FILE *file;
  const char *path;
  bool failed;
};

bool open_writer(Writer *w, const char *path) {
  w->path = path;
  w->failed = false;
  w->file = fopen(path, "wb");
  if (!w->file) {
    fprintf(stderr, "rowlex-gen: cannot create %s: %s\n", path, strerror(errno));
    return false;
  }
  static char buffer[1 << 20];
  setvbuf(w->file, buffer, _IOFBF, sizeof buffer);
  return true;
}

void put_bytes(Writer *w, const void *data, size_t size) {
  if (fwrite(data, 1, size, w->file) != size) w->failed = true;
}

bool close_writer(Writer *w) {
  if (fclose(w->file) != 0) w->failed = true;
  if (w->failed) fprintf(stderr, "rowlex-gen: writing %s failed\n", w->path);
  return !w->failed;
}

void put_le16(uint8_t *at, unsigned value) {
  at[0] = uint8_t(value & 0xFF);
  at[1] = uint8_t((value >> 8) & 0xFF);
}

int record_length_of(const std::vector<Field> &fields) {
  int length = 1;
  for (const auto &f : fields) length += f.length;
  return length;
}

// The 32-byte header, the descriptors and the terminator.
void put_header(Writer *w, uint8_t version, uint32_t count, const std::vector<Field> &fields) {
  uint8_t header[32] = {};
  header[0] = version;
  header[1] = HEADER_YEAR;
  header[2] = HEADER_MONTH;
  header[3] = HEADER_DAY;
  put_le16(header + 4, count & 0xFFFF);
  put_le16(header + 6, count >> 16);
  put_le16(header + 8, unsigned(32 + 32 * fields.size() + 1));
  put_le16(header + 10, unsigned(record_length_of(fields)));
  put_bytes(w, header, sizeof header);
  for (const auto &f : fields) {
    uint8_t d[32] = {};
    memcpy(d, f.name, strnlen(f.name, 11));
    d[11] = uint8_t(f.type);
    d[16] = uint8_t(f.length);
    d[17] = uint8_t(f.decimals);
    put_bytes(w, d, sizeof d);
  }
  put_bytes(w, "\r", 1);
}

void put_end_mark(Writer *w) { put_bytes(w, "\x1a", 1); }

// The UTF-8 letters used in the sample's values, as CP437 bytes.
struct Cp437Letter {
  const char *utf8;
  uint8_t byte;
};
const Cp437Letter CP437_LETTERS[] = {
    {"Ç", 0x80}, {"ü", 0x81}, {"é", 0x82}, {"â", 0x83}, {"ä", 0x84}, {"à", 0x85}, {"å", 0x86}, {"ç", 0x87},
    {"ê", 0x88}, {"ë", 0x89}, {"è", 0x8A}, {"ï", 0x8B}, {"î", 0x8C}, {"Ä", 0x8E}, {"Å", 0x8F}, {"É", 0x90},
    {"ô", 0x93}, {"ö", 0x94}, {"ò", 0x95}, {"û", 0x96}, {"Ö", 0x99}, {"Ü", 0x9A}, {"á", 0xA0}, {"í", 0xA1},
    {"ó", 0xA2}, {"ú", 0xA3}, {"ñ", 0xA4}, {"Ñ", 0xA5}, {"ß", 0xE1},
};

// Converts the sample's text to CP437; a letter missing from the list above is a
// mistake in this file, so it stops the program rather than writing a wrong byte.
std::string to_cp437(const char *text) {
  std::string out;
  for (const char *p = text; *p;) {
    if (uint8_t(*p) < 0x80) {
      out += *p++;
      continue;
    }
    bool found = false;
    for (const auto &l : CP437_LETTERS) {
      size_t n = strlen(l.utf8);
      if (strncmp(p, l.utf8, n) == 0) {
        out += char(l.byte);
        p += n;
        found = true;
        break;
      }
    }
    if (!found) {
      fprintf(stderr, "rowlex-gen: no CP437 letter for the text \"%s\"\n", text);
      exit(1);
    }
  }
  return out;
}

// A character value: padded with spaces, cut at the field's length.
void put_text(std::string &record, const std::string &value, int length) {
  std::string v = value.substr(0, size_t(length));
  v.resize(size_t(length), ' ');
  record += v;
}

// A numeric value from hundredths, right-aligned, with `decimals` of 0 or 2.
void put_number(std::string &record, int64_t hundredths, int length, int decimals) {
  char text[32];
  int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  const char *sign = hundredths < 0 ? "-" : "";
  if (decimals == 2)
    snprintf(text, sizeof text, "%s%" PRId64 ".%02d", sign, magnitude / 100, int(magnitude % 100));
  else
    snprintf(text, sizeof text, "%s%" PRId64, sign, magnitude / 100);
  std::string v = text;
  if (int(v.size()) < length) v.insert(0, size_t(length) - v.size(), ' ');
  record += v.substr(0, size_t(length));
}

// ---- the sample phone list ----

const std::vector<Field> SAMPLE_FIELDS = {
    {"NAME", 'C', 30, 0},     {"FIRSTNAME", 'C', 20, 0}, {"PHONE", 'C', 14, 0}, {"CITY", 'C', 20, 0},
    {"BIRTHDATE", 'D', 8, 0}, {"CREDIT", 'N', 10, 2},    {"MEMBER", 'L', 1, 0}, {"NOTES", 'M', 10, 0},
};

struct Person {
  const char *name;
  const char *first;
  const char *phone;
  const char *city;
  const char *birth;  // YYYYMMDD, or "" for no date
  int64_t credit;     // hundredths; NO_CREDIT for a blank value
  char member;        // 'T', 'F' or ' '
  int notes;          // memo block number, 0 for none
  bool deleted;
};

constexpr int64_t NO_CREDIT = INT64_MIN;

const Person PEOPLE[] = {
    {"Andersen", "Karl", "(555) 201-3344", "Springfield", "19610412", 125000, 'T', 0, false},
    {"Müller", "Jürgen", "(555) 310-2291", "Hamburg", "19700228", 4550, 'T', 1, false},
    {"Peña", "José", "(555) 410-8812", "Sevilla", "19831105", 0, 'F', 0, false},
    {"Schröder", "Anke", "(555) 233-0190", "Köln", "19961231", 31075, 'T', 0, false},
    {"Dubois", "Renée", "(555) 874-6620", "Montréal", "19550719", 99999, 'F', 2, false},
    {"Baker", "Tom", "(555) 120-4477", "Springfield", "19880303", 2500, 'T', 0, false},
    {"Novak", "Petra", "(555) 908-1123", "Brno", "19790921", -1250, 'F', 0, true},
    {"O'Brien", "Sean", "(555) 661-7008", "Dublin", "19670114", 50000, 'T', 0, false},
    {"Smith", "John", "(555) 555-0100", "Springfield", "19960704", 1000, 'T', 3, false},
    {"Ibáñez", "Lucía", "(555) 342-9981", "Málaga", "19920830", 78020, 'F', 0, false},
    {"Lindqvist", "Åsa", "(555) 715-3260", "Göteborg", "19740502", 15000, 'T', 0, false},
    {"Garçon", "François", "(555) 480-2217", "Lyon", "19860611", 0, 'F', 0, false},
    {"Featherstonehaugh-Cholmondeley", "Alexandra-Josephine", "(555) 100-0001", "Little Snoring", "19481225",
     999999999, 'T', 4, false},
    {"Kowalski", "Marek", "(555) 276-5540", "Kraków", "", 3300, 'F', 0, false},
    {"Nguyen", "Linh", "(555) 830-4412", "Springfield", "19990117", 12345, 'T', 0, false},
    {"Rossi", "Giulia", "(555) 219-8890", "Torino", "19810309", 64000, 'T', 0, false},
    {"Yamamoto", "Kenji", "(555) 447-1209", "Osaka", "19650827", NO_CREDIT, 'F', 0, false},
    {"Brontë", "Emily", "(555) 302-7781", "Haworth", "19700730", 800, ' ', 0, false},
    {"Alvarez", "Pilar", "(555) 654-3321", "Córdoba", "19960215", 22050, 'T', 5, false},
    {"Jensen", "Mette", "(555) 118-2649", "Århus", "19770404", 4000, 'F', 0, false},
    {"Okafor", "Chidi", "(555) 592-0073", "Lagos", "19900521", 150000, 'T', 0, false},
    {"Weiß", "Günther", "(555) 735-6618", "München", "19521012", 7725, 'T', 0, false},
    {"Murphy", "Aoife", "(555) 381-9902", "Cork", "19950613", 0, 'F', 0, false},
    {"Fischer", "Lena", "(555) 226-4015", "Springfield", "19880918", 10500, 'T', 0, false},
    {"Costa", "Inês", "(555) 913-5574", "Porto", "19730126", 33333, 'F', 6, false},
    {"Haddad", "Nadia", "(555) 468-2230", "Beirut", "19840707", 5600, 'T', 0, false},
    {"Virtanen", "Mikko", "(555) 307-8846", "Tampere", "19690402", 47500, 'F', 0, false},
    {"Doe", "", "(555) 000-0000", "", "", NO_CREDIT, ' ', 0, false},
    {"Byrne", "Ciarán", "(555) 742-1186", "Galway", "19911111", 2000, 'T', 0, false},
    {"Horvat", "Ivana", "(555) 129-6650", "Zagreb", "19800229", 18090, 'T', 0, false},
    {"Lefèvre", "Hélène", "(555) 584-3397", "Québec", "19580815", 60010, 'F', 7, false},
    {"Svensson", "Olle", "(555) 226-7711", "Malmö", "19960101", 900, 'T', 0, false},
    {"Patel", "Priya", "(555) 871-0042", "Leicester", "19870624", 25000, 'T', 0, false},
    {"Çelik", "Emre", "(555) 390-2268", "Izmir", "19930317", 4100, 'F', 0, false},
    {"Walsh", "Niamh", "(555) 617-4453", "Limerick", "19660509", 13000, 'T', 0, false},
    {"Moreau", "Zoë", "(555) 205-9136", "Nîmes", "20010920", 350, 'F', 0, false},
    {"Kim", "Soo-jin", "(555) 744-5801", "Springfield", "19850612", 71500, 'T', 8, false},
    {"Eriksen", "Björn", "(555) 132-0975", "Bergen", "19711003", 8800, 'T', 0, false},
    {"Santos", "Ana", "(555) 488-6612", "Belém", "19941128", 56000, 'F', 0, false},
    {"Zimmermann", "Uwe", "(555) 970-3321", "Springfield", "19600101", 100, 'T', 0, false},
};

// The notes of the sample, by the Person's notes number (from 1), in UTF-8: the memo
// file holds them in CP437, as the table's text.
const char *const NOTES[] = {
    "Prefers calls after 6 pm. Speaks German and English.",
    "Met at the Montreal user group. Call only on weekdays.",
    "Sysop of a local board; wants the new file lists every month.",
    "Long note: Alexandra-Josephine keeps the club's archive of printed newsletters "
    "from 1985 onwards, sorted by issue.\r\nShe asks that anyone borrowing an issue "
    "returns it within a fortnight, and that nothing is photocopied without asking "
    "first.\r\n\r\nAddress for parcels: The Old Rectory, Little Snoring.",
    "Owes the club 12 floppy disks (5.25\").",
    "Bought the spare modem; pays in two parts.",
    "Translates the door's help into French.",
    "Allergic to cats: meetings at her place are off.",
};

// The sample's memo file: dBASE III blocks of 512 bytes, block 0 the header with the
// next free block, each note from the start of its block ended by two 0x1A. Each
// note's first block goes into blocks[] by its number.
constexpr size_t DBT_BLOCK = 512;

bool write_sample_memos(const char *path, uint32_t (&blocks)[sizeof NOTES / sizeof NOTES[0]]) {
  std::string memo_path = path;
  if (memo_path.size() >= 4) memo_path.resize(memo_path.size() - 4);
  memo_path += ".DBT";
  std::string body;
  uint32_t next = 1;
  for (size_t i = 0; i < sizeof NOTES / sizeof NOTES[0]; i++) {
    blocks[i] = next;
    std::string text = to_cp437(NOTES[i]) + "\x1a\x1a";
    text.resize((text.size() + DBT_BLOCK - 1) / DBT_BLOCK * DBT_BLOCK, '\0');
    next += uint32_t(text.size() / DBT_BLOCK);
    body += text;
  }
  std::string header(DBT_BLOCK, '\0');
  for (int b = 0; b < 4; b++) header[size_t(b)] = char((next >> (8 * b)) & 0xFF);
  header[16] = 0x03;  // dBASE III's version byte in the memo header
  Writer w;
  if (!open_writer(&w, memo_path.c_str())) return false;
  put_bytes(&w, header.data(), header.size());
  put_bytes(&w, body.data(), body.size());
  return close_writer(&w);
}

int write_sample(const char *path) {
  uint32_t blocks[sizeof NOTES / sizeof NOTES[0]];
  if (!write_sample_memos(path, blocks)) return 1;
  Writer w;
  if (!open_writer(&w, path)) return 1;
  const size_t count = sizeof PEOPLE / sizeof PEOPLE[0];
  put_header(&w, 0x83, uint32_t(count), SAMPLE_FIELDS);
  for (const Person &p : PEOPLE) {
    std::string r(1, p.deleted ? '*' : ' ');
    put_text(r, to_cp437(p.name), 30);
    put_text(r, to_cp437(p.first), 20);
    put_text(r, p.phone, 14);
    put_text(r, to_cp437(p.city), 20);
    put_text(r, p.birth, 8);
    if (p.credit == NO_CREDIT)
      put_text(r, "", 10);
    else
      put_number(r, p.credit, 10, 2);
    r += p.member;
    if (p.notes)
      put_number(r, int64_t(blocks[p.notes - 1]) * 100, 10, 0);
    else
      put_text(r, "", 10);
    put_bytes(&w, r.data(), r.size());
  }
  put_end_mark(&w);
  return close_writer(&w) ? 0 : 1;
}

// ---- the benchmark layout ----

const std::vector<Field> BENCH_FIELDS = {
    {"NAME", 'C', 30, 0},     {"FIRSTNAME", 'C', 20, 0}, {"PHONE", 'C', 14, 0}, {"ADDRESS", 'C', 60, 0},
    {"BIRTHDATE", 'D', 8, 0}, {"CREDIT", 'N', 10, 2},    {"MEMBER", 'L', 1, 0},
};

// A 64-bit linear congruential generator; the high bits are the useful ones.
struct Lcg {
  uint64_t state;
};

uint32_t next_random(Lcg *g) {
  g->state = g->state * 6364136223846793005ULL + 1442695040888963407ULL;
  return uint32_t(g->state >> 33);
}

uint32_t pick(Lcg *g, uint32_t n) { return next_random(g) % n; }

const char *const LAST_NAMES[] = {
    "Andersen", "Baker",    "Carter", "Dubois",   "Evans",     "Fischer",  "Garcia",
    "Hansen",   "Ibsen",    "Jensen", "Kowalski", "Larsen",    "Moreau",   "Nielsen",
    "Olsen",    "Petersen", "Quinn",  "Rossi",    "Schmidt",   "Thomsen",  "Underwood",
    "Vogel",    "Walsh",    "Young",  "Zimmer",   "Bergstrom", "Castillo", "Delgado",
};
const char *const FIRST_NAMES[] = {
    "Anna",  "Bernd", "Clara", "David", "Eva",  "Frank", "Greta", "Hugo", "Ida",  "Jonas",
    "Karin", "Lars",  "Maria", "Nils",  "Olga", "Paul",  "Rosa",  "Sven", "Tina", "Ulrich",
};
const char *const STREETS[] = {
    "Elm Street",   "Oak Avenue",  "Main Road",  "Harbour Lane",  "Mill Close",
    "Station Road", "Church Walk", "Park Drive", "Bridge Street", "Market Square",
};
const char *const TOWNS[] = {
    "Springfield", "Riverside",  "Fairview", "Greenville", "Lakewood",
    "Hillcrest",   "Brookfield", "Oakdale",  "Westfield",  "Kingston",
};

template <size_t N>
const char *pick_word(Lcg *g, const char *const (&words)[N]) {
  return words[pick(g, N)];
}

void bench_record(Lcg *g, uint64_t number, std::string &r) {
  char text[96];
  r.assign(1, ' ');
  put_text(r, pick_word(g, LAST_NAMES), 30);
  put_text(r, pick_word(g, FIRST_NAMES), 20);
  snprintf(text, sizeof text, "(%03u) %03u-%04u", 200 + pick(g, 800), 100 + pick(g, 900), pick(g, 10000));
  put_text(r, text, 14);
  snprintf(text, sizeof text, "%u %s, %s, record %" PRIu64, 1 + pick(g, 9999), pick_word(g, STREETS),
           pick_word(g, TOWNS), number);
  put_text(r, text, 60);
  snprintf(text, sizeof text, "%04u%02u%02u", 1930 + pick(g, 76), 1 + pick(g, 12), 1 + pick(g, 28));
  put_text(r, text, 8);
  int64_t credit = int64_t(pick(g, 20000000)) - 1000000;
  put_number(r, credit, 10, 2);
  r += pick(g, 2) ? 'T' : 'F';
}

int write_bench(uint64_t count, const char *path) {
  Writer w;
  if (!open_writer(&w, path)) return 1;
  put_header(&w, 0x03, uint32_t(count), BENCH_FIELDS);
  Lcg g{20240517};
  std::string r;
  for (uint64_t n = 1; n <= count && !w.failed; n++) {
    bench_record(&g, n, r);
    put_bytes(&w, r.data(), r.size());
  }
  put_end_mark(&w);
  return close_writer(&w) ? 0 : 1;
}

// ---- many fields ----

int write_wide(int field_count, uint64_t count, const char *path) {
  std::vector<Field> fields;
  std::vector<std::string> names;
  names.reserve(size_t(field_count));
  for (int i = 1; i <= field_count; i++) {
    char name[12];
    snprintf(name, sizeof name, "F%03d", i);
    names.push_back(name);
  }
  static const Field KINDS[4] = {{"", 'C', 12, 0}, {"", 'N', 8, 2}, {"", 'D', 8, 0}, {"", 'L', 1, 0}};
  for (int i = 0; i < field_count; i++) {
    Field f = KINDS[i % 4];
    f.name = names[size_t(i)].c_str();
    fields.push_back(f);
  }
  Writer w;
  if (!open_writer(&w, path)) return 1;
  put_header(&w, 0x03, uint32_t(count), fields);
  std::string r;
  for (uint64_t n = 1; n <= count; n++) {
    r.assign(1, ' ');
    for (int i = 0; i < field_count; i++) {
      char text[32];
      switch (i % 4) {
        case 0:
          snprintf(text, sizeof text, "R%" PRIu64 " F%03d", n, i + 1);
          put_text(r, text, 12);
          break;
        case 1: put_number(r, int64_t(n) * 100 + i, 8, 2); break;
        case 2:
          snprintf(text, sizeof text, "%04d%02d%02d", 1990 + i % 30, 1 + i % 12, 1 + int(n % 28));
          put_text(r, text, 8);
          break;
        default: r += (n + uint64_t(i)) % 2 ? 'T' : 'F'; break;
      }
    }
    put_bytes(&w, r.data(), r.size());
  }
  put_end_mark(&w);
  return close_writer(&w) ? 0 : 1;
}

bool parse_count(const char *text, uint64_t limit, uint64_t *out) {
  if (!*text) return false;
  uint64_t value = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + uint64_t(*p - '0');
    if (value > limit) return false;
  }
  *out = value;
  return true;
}

// ---- memos ----

// N records, each pointing to a memo of 1 KiB of its own in a dBASE III memo file:
// lines of words, some memos with a soft line break, record n's memo naming n.
int write_memos(uint64_t count, const char *path) {
  std::string memo_path = path;
  if (memo_path.size() >= 4) memo_path.resize(memo_path.size() - 4);
  memo_path += ".DBT";
  const size_t text_bytes = 1024;
  const uint32_t blocks = uint32_t((text_bytes + 2 + DBT_BLOCK - 1) / DBT_BLOCK);
  // The memo file first, then the table (the writers share one buffer).
  Writer memos;
  if (!open_writer(&memos, memo_path.c_str())) return 1;
  std::string header(DBT_BLOCK, '\0');
  const uint64_t next = 1 + uint64_t(blocks) * count;
  for (int b = 0; b < 4; b++) header[size_t(b)] = char((next >> (8 * b)) & 0xFF);
  header[16] = 0x03;
  put_bytes(&memos, header.data(), header.size());
  Lcg g{20240518};
  std::string text;
  char line[96];
  for (uint64_t n = 1; n <= count && !memos.failed; n++) {
    text.clear();
    snprintf(line, sizeof line, "Notes of record %" PRIu64 ".\r\n", n);
    text += line;
    while (text.size() < text_bytes) {
      snprintf(line, sizeof line, "%s %s lives on %s in %s", pick_word(&g, FIRST_NAMES),
               pick_word(&g, LAST_NAMES), pick_word(&g, STREETS), pick_word(&g, TOWNS));
      text += line;
      // One memo in eight has its lines broken softly, as dBASE's editor leaves them.
      text += n % 8 == 0 ? "\x8d\n" : "\r\n";
    }
    text.resize(text_bytes);
    text += "\x1a\x1a";
    text.resize(size_t(blocks) * DBT_BLOCK, '\0');
    put_bytes(&memos, text.data(), text.size());
  }
  if (!close_writer(&memos)) return 1;
  const std::vector<Field> fields = {{"NAME", 'C', 20, 0}, {"NOTES", 'M', 10, 0}};
  Writer w;
  if (!open_writer(&w, path)) return 1;
  put_header(&w, 0x83, uint32_t(count), fields);
  std::string r;
  for (uint64_t n = 1; n <= count && !w.failed; n++) {
    r.assign(1, ' ');
    snprintf(line, sizeof line, "Member %" PRIu64, n);
    put_text(r, line, 20);
    put_number(r, int64_t(1 + (n - 1) * blocks) * 100, 10, 0);
    put_bytes(&w, r.data(), r.size());
  }
  put_end_mark(&w);
  return close_writer(&w) ? 0 : 1;
}

int usage() {
  fprintf(stderr,
          "usage: rowlex-gen sample OUT.DBF\n"
          "       rowlex-gen bench RECORDS OUT.DBF\n"
          "       rowlex-gen wide FIELDS OUT.DBF [RECORDS]\n"
          "       rowlex-gen memos RECORDS OUT.DBF\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string mode = argv[1];
  uint64_t n = 0;
  if (mode == "sample" && argc == 3) return write_sample(argv[2]);
  if (mode == "bench" && argc == 4) {
    if (!parse_count(argv[2], UINT32_MAX, &n)) {
      fprintf(stderr, "rowlex-gen: bad record count: %s\n", argv[2]);
      return 2;
    }
    return write_bench(n, argv[3]);
  }
  if (mode == "memos" && argc == 4) {
    if (!parse_count(argv[2], UINT32_MAX / 3, &n)) {
      fprintf(stderr, "rowlex-gen: bad record count: %s\n", argv[2]);
      return 2;
    }
    return write_memos(n, argv[3]);
  }
  if (mode == "wide" && (argc == 4 || argc == 5)) {
    uint64_t records = 3;
    // 2000 descriptors keep the header length within its 16 bits.
    if (!parse_count(argv[2], 2000, &n) || n == 0) {
      fprintf(stderr, "rowlex-gen: bad field count (1 to 2000): %s\n", argv[2]);
      return 2;
    }
    if (argc == 5 && !parse_count(argv[4], UINT32_MAX, &records)) {
      fprintf(stderr, "rowlex-gen: bad record count: %s\n", argv[4]);
      return 2;
    }
    return write_wide(int(n), records, argv[3]);
  }
  return usage();
}
