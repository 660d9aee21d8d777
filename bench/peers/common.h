/* Shared by the peer drivers: timing, whole-file reads and the key table of the inputs. */
#ifndef LEXBENCH_COMMON_H
#define LEXBENCH_COMMON_H

#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static inline long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static inline void report(long long start) {
  printf("ns %lld\n", now_ns() - start);
  fflush(stdout);
}

static inline void die(const char* what) {
  perror(what);
  exit(1);
}

/* The whole file, NUL-terminated; its size in *size. */
static inline char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die(path);
  struct stat info;
  if (fstat(fd, &info) != 0) die(path);
  char* bytes = malloc((size_t)info.st_size + 1);
  size_t filled = 0;
  while (filled < (size_t)info.st_size) {
    ssize_t n = read(fd, bytes + filled, (size_t)info.st_size - filled);
    if (n <= 0) die(path);
    filled += (size_t)n;
  }
  close(fd);
  bytes[filled] = '\0';
  *size = filled;
  return bytes;
}

static inline void write_all(const char* path, const char* bytes, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die(path);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n <= 0) die(path);
    bytes += n;
    size -= (size_t)n;
  }
  close(fd);
}

/* One id per line of `path`, each NUL-terminated in place; their number in *count. */
static inline char** load_ids(const char* path, size_t* count) {
  size_t size;
  char* text = read_all(path, &size);
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += text[i] == '\n';
  char** ids = (char**)malloc((n + 1) * sizeof *ids);
  char* line = text;
  for (size_t i = 0; i < n; ++i) {
    char* end = strchr(line, '\n');
    *end = '\0';
    ids[i] = line;
    line = end + 1;
  }
  *count = n;
  return ids;
}

/* Calls `visit` with the path of every "*.lng" of `folder`, in the order the folder lists them. */
static inline void for_each_language_file(const char* folder, void (*visit)(const char*, void*),
                                          void* context) {
  char path[8192];
  DIR* dir = opendir(folder);
  if (!dir) die(folder);
  for (struct dirent* e; (e = readdir(dir)) != NULL;) {
    size_t n = strlen(e->d_name);
    if (n < 4 || strcmp(e->d_name + n - 4, ".lng") != 0) continue;
    snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
    visit(path, context);
  }
  closedir(dir);
}

/* The rows of a keys.tsv: section, key, value and new value. */
typedef struct {
  char* section;
  char* key;
  char* value;
  char* new_value;
} entry;

static inline entry* load_table(const char* path, size_t* count) {
  size_t size;
  char* text = read_all(path, &size);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
  entry* rows = calloc(lines + 1, sizeof(entry));
  size_t n = 0;
  for (char* line = text; *line; ++n) {
    char* end = strchr(line, '\n');
    *end = '\0';
    char* fields[4];
    for (int f = 0; f < 4; ++f) {
      fields[f] = line;
      char* tab = strchr(line, '\t');
      if (tab) *tab = '\0';
      line = tab ? tab + 1 : line + strlen(line);
    }
    rows[n] = (entry){fields[0], fields[1], fields[2], fields[3]};
    line = end + 1;
  }
  *count = n;
  return rows;
}

#endif
