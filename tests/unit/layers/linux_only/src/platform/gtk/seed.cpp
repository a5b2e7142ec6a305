// The same in a back end, where it belongs.
#include <sys/random.h>
#include <linux/random.h>

static const char* kSelf = "/proc/self/exe";
