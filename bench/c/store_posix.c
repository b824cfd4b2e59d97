/* The durable store on POSIX systems: fsync, then rename over the earlier file. */
#include <unistd.h>

#include "store.h"

int store(FILE* file, const char* written, const char* name) {
    if (fflush(file) != 0 || fsync(fileno(file)) != 0) {
        fclose(file);
        return -1;
    }
    return fclose(file) != 0 || rename(written, name) != 0 ? -1 : 0;
}
