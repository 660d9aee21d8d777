/* inih on the read workload: the parser's callback keeps the first value of every key in a
 * hash table, then every key is looked up once.   inih read TSV FILE REPS
 * And on the header scan: list DIR, and parse every "*.lng" only until the key "Language" of
 * section "Language" has been seen.                inih headers DIR REPS */
#include <glib.h>
#include <ini.h>

#include "common.h"

static char* joined(const char* section, const char* key) {
  return g_strconcat(section, "\x1f", key, NULL);
}

static int keep(void* table, const char* section, const char* key, const char* value) {
  char* name = joined(section, key);
  if (g_hash_table_contains(table, name))
    g_free(name);
  else
    g_hash_table_insert(table, name, g_strdup(value));
  return 1;
}

/* A file being parsed for its header: the reader gives no more lines once it was found. */
typedef struct {
  FILE* file;
  char* name;
} header_file;

static char* header_line(char* line, int size, void* stream) {
  header_file* h = stream;
  return h->name ? NULL : fgets(line, size, h->file);
}

static int header_key(void* stream, const char* section, const char* key, const char* value) {
  header_file* h = stream;
  if (strcasecmp(section, "Language") == 0 && strcasecmp(key, "Language") == 0)
    h->name = strdup(value);
  return 1;
}

static void read_header(const char* path, void* found) {
  header_file h = {fopen(path, "r"), NULL};
  if (!h.file) die(path);
  ini_parse_stream(header_line, &h, header_key, &h);
  fclose(h.file);
  *(size_t*)found += h.name != NULL;
  free(h.name);
}

static size_t headers(const char* folder) {
  size_t found = 0;
  for_each_language_file(folder, read_header, &found);
  return found;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int reps = atoi(argv[argc - 1]);
  if (strcmp(argv[1], "headers") == 0) {
    size_t found = 0;
    for (int r = 0; r < reps; ++r) {
      long long start = now_ns();
      found = headers(argv[2]);
      report(start);
    }
    fprintf(stderr, "languages %zu\n", found);
    return 0;
  }
  if (argc < 5) return 2;
  size_t n;
  entry* rows = load_table(argv[2], &n);
  char** names = malloc(n * sizeof *names);
  for (size_t i = 0; i < n; ++i) names[i] = joined(rows[i].section, rows[i].key);
  size_t bytes = 0;
  for (int r = 0; r < reps; ++r) {
    long long start = now_ns();
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    if (ini_parse(argv[3], keep, table) != 0) die(argv[3]);
    for (size_t i = 0; i < n; ++i) {
      const char* value = g_hash_table_lookup(table, names[i]);
      bytes += value ? strlen(value) : 0;
    }
    g_hash_table_destroy(table);
    report(start);
  }
  fprintf(stderr, "bytes %zu\n", bytes);
  return 0;
}
