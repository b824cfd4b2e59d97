/* The durable store on POSIX systems: fsync, rename over the earlier file, and fsync the folder,
   as Tarvelo does. */
#include <fcntl.h>
#include <unistd.h>

#include "store.h"

int store(FILE* file, const char* written, const char* name) {
    if (fflush(file) != 0 || fsync(fileno(file)) != 0) {
        fclose(file);
        return -1;
    }
    if (fclose(file) != 0 || rename(written, name) != 0) {
        return -1;
    }
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) {
        return -1;
    }
    return close(folder);
}
