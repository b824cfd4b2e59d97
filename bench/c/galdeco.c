/* Galdeco's dialogue in plain C through stdio, as a careful C program has it. */
#include <stdio.h>

int main(void) {
    int a = 0, b = 0, c = 0;
    fputs("Introduzca los tres numeros:", stdout);
    fflush(stdout);
    if (scanf("%d %d %d", &a, &b, &c) != 3) {
        return 1;
    }
    int m = a;
    if (b > m) {
        m = b;
    }
    if (c > m) {
        m = c;
    }
    printf("El Maximo es: %d", m);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("galdeco: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
