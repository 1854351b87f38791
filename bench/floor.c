/* pntg-floor: the bare file work of a conversion, timed by bench/peers.sh
 * beside pntg and its peers. It reads every input whole and writes an
 * output of a given size for each, with no decoding or encoding in between,
 * so a tool's time over the floor's is what its conversion costs.
 *
 *   pntg-floor batch [-j N] -o DIR -e EXT -s SIZES IN...
 *       N threads (default 1) take the inputs in turn; each input IN is read
 *       and DIR/NAME.EXT written (NAME: IN's file name without its
 *       extension), of the size on line i of the file SIZES for the i-th
 *       input.
 *   pntg-floor one IN BYTES
 *       reads IN and writes BYTES bytes to standard output: the least a
 *       process started for one file does.
 *
 * Written in C against the C library alone, so that its own start-up is the
 * smallest a program of this machine has.
 *
 * Built a second time as pntg-host-floor, beside pntg, the same program
 * starts as pntg starts: a 32-bit host that needs libpntgsys.so beside
 * itself and, in one mode, first loads a filter module with dlopen:
 *
 *   pntg-host-floor one IN BYTES MODULE
 *
 * Its time over pntg-floor's is what the design's start-up costs (one OS
 * layer shared by host and module, the module loaded at run time); pntg's
 * time over its own is pntg's own work.
 */
#ifdef PNTG_HOST_FLOOR
#include <dlfcn.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kReadChunk = 1 << 16 };

static char readBuffer[kReadChunk];

/* Reads the file whole into `buffer` (chunk by chunk, the last chunk kept).
 * 0 on success. */
static int readAll(const char* path, char* buffer) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t got;
  while ((got = read(fd, buffer, kReadChunk)) > 0) {
  }
  close(fd);
  return got < 0 ? -1 : 0;
}

/* Writes `bytes` bytes of `data` (which holds at least that many) to fd. */
static int writeAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    ssize_t put = write(fd, data, bytes);
    if (put <= 0) return -1;
    data += put;
    bytes -= (size_t)put;
  }
  return 0;
}

struct Batch {
  char** inputs;
  size_t* sizes;
  int count;
  const char* dir;
  const char* ext;
  const char* output; /* the bytes every output is cut from */
  int next;
  int failed;
  pthread_mutex_t lock;
};

static int outputPath(char* path, size_t room, const char* dir, const char* input, const char* ext) {
  const char* name = strrchr(input, '/');
  name = name ? name + 1 : input;
  const char* dot = strrchr(name, '.');
  int length = dot ? (int)(dot - name) : (int)strlen(name);
  return snprintf(path, room, "%s/%.*s%s", dir, length, name, ext) < (int)room ? 0 : -1;
}

static void* worker(void* arg) {
  struct Batch* b = arg;
  char* buffer = malloc(kReadChunk);
  char path[4096];
  for (;;) {
    pthread_mutex_lock(&b->lock);
    int i = b->next < b->count ? b->next++ : -1;
    pthread_mutex_unlock(&b->lock);
    if (i < 0) break;
    int fd = -1;
    if (!buffer || readAll(b->inputs[i], buffer) != 0 ||
        outputPath(path, sizeof path, b->dir, b->inputs[i], b->ext) != 0 ||
        (fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0 || writeAll(fd, b->output, b->sizes[i]) != 0) {
      fprintf(stderr, "pntg-floor: %s: failed\n", b->inputs[i]);
      b->failed = 1;
    }
    if (fd >= 0) close(fd);
  }
  free(buffer);
  return NULL;
}

static int usage(void) {
  fprintf(stderr,
          "usage: pntg-floor batch [-j N] -o DIR -e EXT -s SIZES IN...\n"
          "       pntg-floor one IN BYTES\n"
          "       pntg-host-floor one IN BYTES MODULE\n");
  return 2;
}

static int runBatch(int argc, char** argv) {
  struct Batch b = {0};
  const char* sizesFile = NULL;
  int threads = 1, i;
  for (i = 0; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-j")) threads = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-o")) b.dir = argv[i + 1];
    else if (!strcmp(argv[i], "-e")) b.ext = argv[i + 1];
    else if (!strcmp(argv[i], "-s")) sizesFile = argv[i + 1];
    else return usage();
  }
  if (!b.dir || !b.ext || !sizesFile || threads < 1 || i == argc) return usage();
  b.inputs = argv + i;
  b.count = argc - i;
  b.sizes = calloc((size_t)b.count, sizeof *b.sizes);
  FILE* sizes = fopen(sizesFile, "r");
  size_t largest = 0;
  for (i = 0; sizes && i < b.count; ++i) {
    if (fscanf(sizes, "%zu", &b.sizes[i]) != 1) break;
    if (b.sizes[i] > largest) largest = b.sizes[i];
  }
  if (sizes) fclose(sizes);
  if (i != b.count) {
    fprintf(stderr, "pntg-floor: %s does not give a size for each of the %d inputs\n", sizesFile, b.count);
    return 2;
  }
  b.output = calloc(1, largest + 1);
  pthread_mutex_init(&b.lock, NULL);
  pthread_t* pool = calloc((size_t)threads, sizeof *pool);
  for (i = 0; i < threads; ++i) pthread_create(&pool[i], NULL, worker, &b);
  for (i = 0; i < threads; ++i) pthread_join(pool[i], NULL);
  return b.failed;
}

#ifdef PNTG_HOST_FLOOR
/* Loads the module and looks up its probe, as pntg does first. */
static int loadModule(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module && dlsym(module, "fltInfo")) return 0;
  fprintf(stderr, "pntg-host-floor: %s: %s\n", path, module ? "no fltInfo" : dlerror());
  return -1;
}
#endif

static int runOne(int argc, char** argv) {
#ifdef PNTG_HOST_FLOOR
  if (argc != 3) return usage();
  if (loadModule(argv[2]) != 0) return 1;
#else
  if (argc != 2) return usage();
#endif
  size_t bytes = strtoul(argv[1], NULL, 10);
  if (readAll(argv[0], readBuffer) != 0) return 1;
  char* output = calloc(1, bytes + 1);
  return output && writeAll(1, output, bytes) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 2 && !strcmp(argv[1], "batch")) return runBatch(argc - 2, argv + 2);
  if (argc >= 2 && !strcmp(argv[1], "one")) return runOne(argc - 2, argv + 2);
  return usage();
}
