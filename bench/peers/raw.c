/* The physical limit: what the workloads cost with nothing but the bytes of the files.
 *   raw read FILE REPS            open, read the whole file, close
 *   raw lines FILE REPS           the same, then find every line break
 *   raw write SRC OUT REPS        write SRC's bytes to OUT with one write call
 *   raw write-sync SRC OUT REPS   the same crash-safe: temp file, write, fsync, rename, fsync dir
 *   raw replace SRC OUT REPS      the same atomic replace without the syncs: temp file, write, rename
 *   raw readwrite SRC WORK REPS   read WORK's bytes, then write SRC's bytes over it (one write)
 *   raw readwrite-sync ...        the same, crash-safe as above
 *   raw headers DIR REPS          list DIR; open, read 4 KB from and close every "*.lng" */

#include "common.h"

static size_t count_lines(const char* bytes, size_t size) {
  size_t lines = 0;
  for (const char* p = bytes; (p = memchr(p, '\n', size - (size_t)(p - bytes))) != NULL; ++p)
    ++lines;
  return lines;
}

static void write_replacing(const char* path, const char* bytes, size_t size, int sync) {
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp-XXXXXX", path);
  int fd = mkstemp(temp);
  if (fd < 0) die(temp);
  if (write(fd, bytes, size) != (ssize_t)size) die(temp);
  if (sync && fsync(fd) != 0) die(temp);
  close(fd);
  if (rename(temp, path) != 0) die(path);
  if (!sync) return;
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (slash)
    *slash = '\0';
  else
    strcpy(folder, ".");
  int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

static void write_once(const char* path, const char* bytes, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die(path);
  if (write(fd, bytes, size) != (ssize_t)size) die(path);
  close(fd);
}

static void read_4k(const char* path, void* unused) {
  (void)unused;
  char buffer[4096];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die(path);
  if (read(fd, buffer, sizeof buffer) < 0) die(path);
  close(fd);
}

static void headers(const char* folder) {
  for_each_language_file(folder, read_4k, NULL);
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* mode = argv[1];
  const int reps = atoi(argv[argc - 1]);
  size_t total = 0;
  for (int r = 0; r < reps; ++r) {
    if (strcmp(mode, "headers") == 0) {
      long long start = now_ns();
      headers(argv[2]);
      report(start);
      continue;
    }
    if (strcmp(mode, "read") == 0 || strcmp(mode, "lines") == 0) {
      long long start = now_ns();
      size_t size;
      char* bytes = read_all(argv[2], &size);
      total += strcmp(mode, "lines") == 0 ? count_lines(bytes, size) : size;
      free(bytes);
      report(start);
      continue;
    }
    size_t size;
    char* source = read_all(argv[2], &size);
    const int sync = strstr(mode, "-sync") != NULL;
    const int replace = sync || strcmp(mode, "replace") == 0;
    const int reread = strncmp(mode, "readwrite", 9) == 0;
    if (reread)
      write_all(argv[3], source, size);
    else
      unlink(argv[3]);
    long long start = now_ns();
    if (reread) {
      size_t old_size;
      free(read_all(argv[3], &old_size));
      total += old_size;
    }
    if (replace)
      write_replacing(argv[3], source, size, sync);
    else
      write_once(argv[3], source, size);
    report(start);
    free(source);
  }
  fprintf(stderr, "%zu\n", total);
  return 0;
}
