/* Tarvelo's dialogue in plain C through stdio, as a careful C program has it: the records
   echoed, and stored in notas.txt as Tarvelo stores it (a new file, written, flushed to the
   disk and renamed over the earlier one). */
#include <stdio.h>
#include <stdlib.h>

#include "store.h"

/* The scanf widths below, 7 and 39, are these sizes less one for the terminating zero; change them
   together. */
struct estudiante {
    char carnet[8];
    char nombre[40];
    int notas[5];
};

/* Throws away the rest of the line. */
static void rest(void) {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
}

/* An unreadable number counts as 0, and the text that didn't match stays in the input. */
static int number(void) {
    int value = 0;
    if (scanf("%d", &value) != 1) {
        value = 0;
    }
    return value;
}

static const char* const kPrompts[5] = {
    "Nota 1: ", "Nota 2: ", "Nota 3: ", "Tarea: ", "Examen Final: "};

int main(void) {
    fputs("Ingrese el numero de estudiantes: ", stdout);
    fflush(stdout);
    const int n = number();
    fputs(
        "1- Listado de todos los estudiantes.\n2- El promedio de un estudiante dado.\n"
        "3- El m\xE1ximo y m\xEDnimo promedios.\n4- Visualizar los datos de un estudiante.\n"
        "5- Salir\nIngrese la opcion que desea: ",
        stdout);
    fflush(stdout);
    /* The option is read only to move past it: any choice leads to the records. */
    number();
    /* With n of 0 or less, a stays NULL and both loops are skipped, but an empty notas.txt is
       still stored. */
    struct estudiante* a = n > 0 ? malloc(sizeof *a * (size_t)n) : NULL;
    if (n > 0 && a == NULL) {
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        struct estudiante* e = &a[i];
        printf("ESTUDIANTE %d\nCarnet: ", i);
        fflush(stdout);
        /* Drops what follows the last number read, its line break included: %[ doesn't skip white
           space and would stop there with an empty carnet. */
        rest();
        if (scanf("%7[^\n]", e->carnet) != 1) {
            e->carnet[0] = '\0';
        }
        rest();
        fputs("Nombre: ", stdout);
        fflush(stdout);
        /* %s passes over blank lines and takes one word: of "Alumno3 Apellido" it keeps "Alumno3",
           and rest() drops the remainder. */
        if (scanf("%39s", e->nombre) != 1) {
            e->nombre[0] = '\0';
        }
        rest();
        for (int k = 0; k < 5; ++k) {
            fputs(kPrompts[k], stdout);
            fflush(stdout);
            e->notas[k] = number();
        }
        printf("%s %s %d %d %d %d %d ", e->carnet, e->nombre, e->notas[0], e->notas[1], e->notas[2],
               e->notas[3], e->notas[4]);
    }
    FILE* file = fopen("notas.txt.nuevo", "w");
    if (file == NULL) {
        perror("tarvelo: no se pudo escribir el archivo notas.txt");
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        const struct estudiante* e = &a[i];
        fprintf(file, "%s %s %d %d %d %d %d ", e->carnet, e->nombre, e->notas[0], e->notas[1],
                e->notas[2], e->notas[3], e->notas[4]);
    }
    /* store() closes the file whether it succeeds or fails, so it must not be used or closed after
       this. */
    if (store(file, "notas.txt.nuevo", "notas.txt") != 0) {
        perror("tarvelo: no se pudo escribir el archivo notas.txt");
        return 1;
    }
    free(a);
    /* notas.txt is already replaced by now; a failure here concerns the screen output alone. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("tarvelo: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
