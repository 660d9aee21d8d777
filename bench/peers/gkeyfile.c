/* GLib's GKeyFile on the same workloads.
 *   gkeyfile save TSV OUT REPS | update TSV SRC WORK REPS | read TSV FILE REPS
 *   gkeyfile message FILE IDS REPS: g_key_file_get_value(file, "Messages", id) for every id of
 *   IDS, FILE loaded before the first repetition (untimed) */
#include <glib.h>

#include "common.h"

/* Starts from an empty key file, so the output holds just the rows of the table. A row that
   repeats a section and key overwrites the value set before it. */
static void save(entry* rows, size_t n, const char* out, int use_new) {
  GKeyFile* file = g_key_file_new();
  for (size_t i = 0; i < n; ++i)
    g_key_file_set_string(file, rows[i].section, rows[i].key,
                          use_new ? rows[i].new_value : rows[i].value);
  if (!g_key_file_save_to_file(file, out, NULL)) die(out);
  g_key_file_free(file);
}

static GKeyFile* load(const char* path) {
  GKeyFile* file = g_key_file_new();
  /* Without the keep-comments flag GLib drops the comments while parsing, and the save that ends
     an update would write the file back without them. */
  if (!g_key_file_load_from_file(file, path, G_KEY_FILE_KEEP_COMMENTS, NULL)) die(path);
  return file;
}

static void messages(const char* path, const char* id_path, int reps) {
  size_t n;
  char** ids = load_ids(id_path, &n);
  GKeyFile* file = load(path);
  size_t bytes = 0;
  for (int r = 0; r < reps; ++r) {
    long long start = now_ns();
    for (size_t i = 0; i < n; ++i) {
      /* Returns a newly allocated copy of the raw value, with escapes left undecoded, or NULL for
         an id that is not in the group; a NULL adds nothing to the byte total. */
      gchar* value = g_key_file_get_value(file, "Messages", ids[i], NULL);
      bytes += value ? strlen(value) : 0;
      g_free(value);
    }
    report(start);
  }
  g_key_file_free(file);
  fprintf(stderr, "bytes %zu\n", bytes);
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  if (strcmp(argv[1], "message") == 0) {
    messages(argv[2], argv[3], atoi(argv[4]));
    return 0;
  }
  size_t n;
  entry* rows = load_table(argv[2], &n);
  /* REPS is the last argument because its position varies: argv[4] for save and read, argv[5] for
     update. */
  const int reps = atoi(argv[argc - 1]);
  size_t bytes = 0;
  for (int r = 0; r < reps; ++r) {
    if (strcmp(argv[1], "save") == 0) {
      /* Removed before the clock starts, so each repetition creates the file instead of replacing
         the previous result. */
      unlink(argv[3]);
      long long start = now_ns();
      save(rows, n, argv[3], 0);
      report(start);
    } else if (strcmp(argv[1], "update") == 0) {
      size_t size;
      char* original = read_all(argv[3], &size);
      /* Restores the working file outside the timed span; otherwise the second repetition would
         update a file that already holds the new values. */
      write_all(argv[4], original, size);
      free(original);
      long long start = now_ns();
      GKeyFile* file = load(argv[4]);
      for (size_t i = 0; i < n; ++i)
        g_key_file_set_string(file, rows[i].section, rows[i].key, rows[i].new_value);
      if (!g_key_file_save_to_file(file, argv[4], NULL)) die(argv[4]);
      g_key_file_free(file);
      report(start);
    } else {
      long long start = now_ns();
      GKeyFile* file = load(argv[3]);
      for (size_t i = 0; i < n; ++i) {
        /* Unlike the raw look-up of the message mode, this one also decodes escape sequences, and
           here the load counts towards the time. */
        gchar* value = g_key_file_get_string(file, rows[i].section, rows[i].key, NULL);
        bytes += value ? strlen(value) : 0;
        g_free(value);
      }
      g_key_file_free(file);
      report(start);
    }
  }
  fprintf(stderr, "bytes %zu\n", bytes);
  return 0;
}
