-- Empty registry of the companies set up on this computer.
PRAGMA page_size = 1024;
PRAGMA encoding = 'UTF-8';
CREATE TABLE NegocioLoggin (
    idNegocioLoggin INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    nombre VARCHAR(2500),
    rfc VARCHAR(13),
    estatus INTEGER
);
CREATE TABLE Conexion (
    idConexion INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    stringConexion VARCHAR(500),
    idNegocioLogginFk INTEGER,
    FOREIGN KEY(idNegocioLogginFk) REFERENCES NegocioLoggin(idNegocioLoggin)
);
