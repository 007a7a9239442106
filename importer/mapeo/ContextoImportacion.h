#pragma once
#include "SaveComprobante.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

class TCliente;
class TConcepto;
class TConexionSesion;
class TFormapago;
class TImpuesto;
class TMetodopago;
class TUnidadmedida;

// What the import of one file shares with the mapping of its document: the
// company connection of the file, the file itself, the owner of companies
// created on the way, and the lookup caches of each company.
struct TContextoImportacion {
    TConexionSesion *conn = nullptr; // connection of the current file's company
    QString nombreArchivoXML;        // full path of the file being imported
    // The file's bytes as the import read and parsed them: what the record
    // keeps. When empty, the file is read again.
    QByteArray xmlOriginal;
    // Where the worker wrote the copy of the file (the record's PATHXML); when
    // empty, the copy path of a 3.2 document is derived from the issuer's RFC.
    QString rutaCopiaXML;
    QString email;    // owner of companies created by the import
    QString password; // as typed
    // Units already looked up or created, per company database file and unit name.
    QHash<QString, QHash<QString, std::shared_ptr<TUnidadmedida>>> unidades;
    // Rows found by the lookups that repeat from file to file, per company
    // database file and lookup key.
    template <class T>
    using Cache = QHash<QString, QHash<QString, std::shared_ptr<const T>>>;
    Cache<TCliente> clientes;
    Cache<TConcepto> conceptos;
    Cache<TFormapago> formasPago;
    Cache<TMetodopago> metodosPago;
    Cache<TImpuesto> impuestos;
    // The current file's company: its lookups and key indexes, shared by the
    // saver (3.3, 4.0) and the 3.2 mapping. May be null.
    TCacheGuardado *guardado = nullptr;

    // After a file's transaction is rolled back: a cached row may have been
    // created or found inside it.
    void descartaCaches()
    {
        unidades.clear();
        clientes.clear();
        conceptos.clear();
        formasPago.clear();
        metodosPago.clear();
        impuestos.clear();
        if (guardado)
            guardado->olvida();
    }
    // A company whose connection is closed: its rows are read again when it returns.
    void olvidaBase(const QString &base)
    {
        unidades.remove(base);
        clientes.remove(base);
        conceptos.remove(base);
        formasPago.remove(base);
        metodosPago.remove(base);
        impuestos.remove(base);
    }
};
