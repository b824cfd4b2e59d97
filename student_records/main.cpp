// Tarvelo: captures the students' grade records at the console and writes them to "notas.txt".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "console.hpp"

using console::Integer;

struct estudiante_t {
    char carnet[8];
    char nombre[40];
    Integer n1;
    Integer n2;
    Integer n3;
    Integer t;
    Integer ef;
};
using estudiante = estudiante_t;

const char* const kArchivo = "notas.txt";

Integer numest() {
    console::print("Ingrese el numero de estudiantes: ");
    Integer n;
    console::scan(n);
    return n;
}

Integer menu() {
    console::print(
        "1- Listado de todos los estudiantes.\n"
        "2- El promedio de un estudiante dado.\n"
        "3- El m\xE1ximo y m\xEDnimo promedios.\n"
        "4- Visualizar los datos de un estudiante.\n"
        "5- Salir\n"
        "Ingrese la opcion que desea: ");
    Integer m;
    console::scan(m);
    return m;
}

// The record as the echo shows it and the grades file holds it: every field and a blank.
std::string registro(const estudiante& e) {
    return console::format("%s %s %d %d %d %d %d ", e.carnet, e.nombre, e.n1, e.n2, e.n3, e.t,
                           e.ef);
}

// Prints a prompt and throws away what is left of the line before it.
void pregunta(const char* texto) {
    console::print(texto);
    console::discard_pending();
}

void introduccion(estudiante* a, Integer n) {
    for (Integer i = 0; i < n; ++i) {
        estudiante& e = a[i];
        console::print("ESTUDIANTE %d\n", i);
        pregunta("Carnet: ");
        console::read_rest_of_line(e.carnet);
        console::discard_pending();
        pregunta("Nombre: ");
        console::read_word(e.nombre);
        console::discard_pending();
        pregunta("Nota 1: ");
        console::scan(e.n1);
        pregunta("Nota 2: ");
        console::scan(e.n2);
        pregunta("Nota 3: ");
        console::scan(e.n3);
        console::discard_pending();
        pregunta("Tarea: ");
        console::scan(e.t);
        console::discard_pending();
        console::print("Examen Final: ");
        console::scan(e.ef);
        console::print(registro(e));
    }
}

bool falla(int razon) {
    std::cerr << "tarvelo: no se pudo escribir el archivo " << kArchivo << ": "
              << std::strerror(razon) << '\n';
    return false;
}

// Writes the records to the grades file. A file that can't be created, written or closed
// completely is reported on standard error with the system's reason, and false returned.
bool llenararchivo(const estudiante* a, Integer n) {
    std::FILE* archivo = std::fopen(kArchivo, "w");
    if (archivo == nullptr) {
        return falla(errno);
    }
    for (Integer i = 0; i < n; ++i) {
        const std::string texto = registro(a[i]);
        if (std::fwrite(texto.data(), 1, texto.size(), archivo) != texto.size()) {
            const int razon = errno;
            std::fclose(archivo);
            return falla(razon);
        }
    }
    if (std::fclose(archivo) != 0) {
        return falla(errno);
    }
    return true;
}

int main() {
    const Integer n = numest();
    std::unique_ptr<estudiante[]> a;
    if (n > 0) {
        // Left uninitialised: each record is filled by its capture before it is used.
        a.reset(new (std::nothrow) estudiante[static_cast<std::size_t>(n)]);
        if (!a) {
            std::cerr << "tarvelo: no hay memoria suficiente para " << n << " estudiantes\n";
            return 1;
        }
    }
    const Integer m = menu();
    (void)m;
    introduccion(a.get(), n);
    return llenararchivo(a.get(), n) ? 0 : 1;
}
