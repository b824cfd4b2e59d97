/* The durable store on Windows: _commit, then a move that replaces the earlier file. */
#include <io.h>
#include <windows.h>

#include "store.h"

int store(FILE* file, const char* written, const char* name) {
    if (fflush(file) != 0 || _commit(_fileno(file)) != 0) {
        fclose(file);
        return -1;
    }
    return fclose(file) != 0 ||
                   !MoveFileExA(written, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? -1
               : 0;
}
