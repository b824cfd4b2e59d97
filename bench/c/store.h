/* The careful C programs' durable store: the file flushed, put on the disk, closed, and moved
   over `name`; 0, or -1 with errno set. */
#ifndef CONSOLA_BENCH_STORE_H
#define CONSOLA_BENCH_STORE_H

#include <stdio.h>

int store(FILE* file, const char* written, const char* name);

#endif
