/* Fernalda's dialogue in plain C through stdio, as a careful C program has it. */
#include <math.h>
#include <stdio.h>

int main(void) {
    float a = 0;
    int n = 0;
    fputs(
        "Introduzca el numero de ocurrencias de un fenomeno por periodo de tiempo \n"
        " y el numero de ocurrrencias por periodo:",
        stdout);
    fflush(stdout);
    if (scanf("%f %d", &a, &n) != 2) {
        return 1;
    }
    double factorial = 1;
    for (int k = 1; k <= n; ++k) {
        factorial *= k;
    }
    printf("La Fernalda es: %f", (float)(pow(a, n) * exp(-(double)a) / factorial));
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("fernalda: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
