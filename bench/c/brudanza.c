/* Brudanza's dialogue in plain C through stdio, as a careful C program has it. */
#include <stdio.h>
#include <string.h>

/* A line of at most size - 1 bytes, its line break dropped and the rest of a longer one. */
static void line(char* text, int size) {
    /* At the end of input fgets leaves the buffer as it was, and main() doesn't initialise its
       own, so it becomes an empty string here. */
    if (fgets(text, size, stdin) == NULL) {
        text[0] = '\0';
        return;
    }
    const size_t length = strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        text[length - 1] = '\0';
    } else {
        /* With size 20, a reply of 19 letters fills the buffer and leaves its line break unread;
           what is left of the line would run into the next read. */
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
}

/* The flush shows a prompt that doesn't end in a line break. */
static void ask(const char* prompt) {
    fputs(prompt, stdout);
    fflush(stdout);
}

int main(void) {
    char nombre[20], estado[20];
    int edad = 0, altura = 0, peso = 0, dia = 0, mes = 0, anyo = 0, horas = 0;
    float salario = 0;
    ask("Nombre Empleado:");
    line(nombre, sizeof nombre);
    ask("Edad del Empleado:");
    /* %d stops before the line break; getchar() takes it, or line() would read an empty estado. */
    if (scanf("%d", &edad) != 1 || getchar() == EOF) {
        return 1;
    }
    ask("Estado Civil del Empleado:");
    line(estado, sizeof estado);
    ask("Altura del Empleado");
    /* Each scanf adds 1 for a value read, 0 for a mismatch and -1 at the end of input, so the sum
       is 7 only if all seven were read. */
    int read = scanf("%d", &altura);
    ask("Peso del Empleado:");
    read += scanf("%d", &peso);
    ask("Introduzca la fecha de nacimiento:\nIntroduzca dia de nacimiento:");
    read += scanf("%d", &dia);
    ask("Introduzca mes de nacimiento:");
    read += scanf("%d", &mes);
    ask("Introduzca a\xF1o de nacimiento:");
    read += scanf("%d", &anyo);
    ask("Introduzca el salario:");
    read += scanf("%f", &salario);
    ask("Introduzca las horas trabajadas:");
    read += scanf("%d", &horas);
    if (read != 7) {
        return 1;
    }
    printf(
        "El empleado es:%s\n\nLa edad del empleado es: %d\nEstado Civil:%s\n\n"
        "La altura del empleado es: %d\nEl peso del empleado es: %d\n"
        "El empleado nacio el dia: %d-%d-%d\nEl salario del empleado es: %f\n"
        "las horas trabajadas son: %d\n",
        nombre, edad, estado, altura, peso, dia, mes, anyo, salario, horas);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("brudanza: no se pudo escribir la salida");
        return 1;
    }
    return 0;
}
