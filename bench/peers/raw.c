/* The physical limit: what the workloads cost with nothing but the bytes of the files.
 *   raw read FILE REPS            open, read the whole file, close
 *   raw lines FILE REPS           the same, then find every line break
 *   raw write SRC OUT REPS        write SRC's bytes to OUT with one write call
 *   raw write-sync SRC OUT REPS   the same crash-safe: temp file, write, fsync, rename, fsync dir
 *   raw replace SRC OUT REPS      the same atomic replace without the syncs: temp file, write,
 * rename raw readwrite SRC WORK REPS   read WORK's bytes, then write SRC's bytes over it (one
 * write) raw readwrite-sync ...        the same, crash-safe as above raw write-sync-lock SRC OUT
 * REPS  the crash-safe replace inside a save's lock: the lock file
 *                                 ".OUT.lock" opened (made) and flock'ed, the replace, then the
 *                                 lock file removed and closed
 *   raw headers DIR REPS          list DIR; open, read 4 KB from and close every "*.lng"
 *   raw scan-to FILE MARKER REPS  read the whole file, then find line breaks up to the first
 *                                 line that is MARKER (the bytes a reader passes before it) */

#include <sys/file.h>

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

/* The lock file of a save of `path`: ".<name>.lock" beside it. */
static void lock_path(const char* path, char* out, size_t size) {
  const char* slash = strrchr(path, '/');
  if (slash)
    snprintf(out, size, "%.*s/.%s.lock", (int)(slash - path), path, slash + 1);
  else
    snprintf(out, size, ".%s.lock", path);
}

static void write_replacing_locked(const char* path, const char* bytes, size_t size) {
  char lock[4096];
  lock_path(path, lock, sizeof lock);
  int fd = open(lock, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) die(lock);
  write_replacing(path, bytes, size, 1);
  if (unlink(lock) != 0) die(lock);
  close(fd);
}

/* The lines before the first line that is `marker`. */
static size_t lines_before(const char* bytes, size_t size, const char* marker) {
  const size_t length = strlen(marker);
  const char* end = bytes + size;
  size_t lines = 0;
  for (const char* line = bytes; line < end; ++lines) {
    const char* next = memchr(line, '\n', (size_t)(end - line));
    if (!next) next = end;
    if ((size_t)(next - line) == length && memcmp(line, marker, length) == 0) break;
    line = next + 1;
  }
  return lines;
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
    if (strcmp(mode, "scan-to") == 0) {
      long long start = now_ns();
      size_t size;
      char* bytes = read_all(argv[2], &size);
      total += lines_before(bytes, size, argv[3]);
      free(bytes);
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
    if (strcmp(mode, "write-sync-lock") == 0)
      write_replacing_locked(argv[3], source, size);
    else if (replace)
      write_replacing(argv[3], source, size, sync);
    else
      write_once(argv[3], source, size);
    report(start);
    free(source);
  }
  fprintf(stderr, "%zu\n", total);
  return 0;
}
