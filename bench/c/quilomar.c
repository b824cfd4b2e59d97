/* Quilomar's dialogue in plain C through stdio, as a careful C program has it. */
#include <math.h>
#include <stdio.h>

int main(void) {
    float r = 0;
    fputs("Escriba el radio de la circunferencia:\t", stdout);
    fflush(stdout);
    /* Input that isn't a number counts as radius 0, which prints three zeros and isn't an error. */
    if (scanf("%f", &r) != 1) {
        r = 0;
    }
    if (r < 0) {
        fputs("Error, el radio negativo no existe", stdout);
    } else {
        /* Computed in double and rounded to float once, for printing: radius 2.5 gives about
           19.63, 15.71 and 65.45. */
        const double radio = r;
        printf("El area de la circunferencia sera: %f\n", (float)(pow(radio, 2.0) * M_PI));
        printf("El perimetro de la circunferencia sera: %f\n", (float)(radio * 2 * M_PI));
        printf("El volumen de la esfera asociada a la circunferencia sera: %f\n",
               (float)(pow(radio, 3.0) * 4 * M_PI / 3.0));
    }
    /* Both branches end here, so a negative radius also exits with 0 once its message is written. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("quilomar: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
