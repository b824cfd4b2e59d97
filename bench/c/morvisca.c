/* Morvisca's dialogue in plain C through stdio, as a careful C program has it: the start-up
   and the run that the benchmark holds the program against. */
#include <stdio.h>

int main(void) {
    int seg = 0;
    fputs("Introduzca los segundos que desea convertir:", stdout);
    fflush(stdout);
    if (scanf("%d", &seg) != 1) {
        seg = 0;
    }
    printf(
        "%d segundos son %d minutos, %d horas \n y %d d\xED"
        "as.",
        seg, seg / 60, seg / 3600, seg / 86400);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("morvisca: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
