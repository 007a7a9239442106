#pragma once

// Column metadata of the company database. The tables themselves are
// generated from the schema script at build time (Esquema.gen.h).
namespace Esquema {

enum class Tipo { Entero, Texto, Decimal, Blob, Fecha, Hora, FechaHora, Flotante };

struct Columna {
    const char *nombre;
    Tipo tipo;
    int longitud;  // VARCHAR length
    int precision; // DECIMAL precision and scale
    int escala;
    bool noNulo;
};

struct Tabla {
    const char *nombre;
    int indiceClave;
    const char *generador; // numbers the key in the _BI trigger; nullptr when the key is given
    const Columna *columnas;
    int numColumnas;

    const Columna &clave() const { return columnas[indiceClave]; }
};

} // namespace Esquema
