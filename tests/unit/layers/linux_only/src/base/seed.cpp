// Portable code that only builds on Linux.
#include <sys/random.h>
#include <linux/random.h>
#include <unistd.h>

static const char* kSelf = "/proc/self/exe";
