#pragma once
// Shared helpers of the program that need no window: calls into the resource
// package by name, the company connection string, folders, e-mail checks,
// date parsing and the listing of package files. The helpers that show
// something live in UtileriasGui.h.
#include "Fechas.h"

#include <QHash>
#include <QIODevice>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TConexionSesion;

// ── Resource package ──
// The getters below call the package's class without a window
// (RS_CLASS_NAME_DATOS), so they make no widget and need no application
// object of widgets; a package without that class is called through its
// window class where windows can be made.
// A new stream with the named item, or nullptr. Loads the package, calls it
// and unloads it again on every call.
std::unique_ptr<QIODevice> obtenRecurso(const QString &nombre, const QString &folder);

// Method of a registered window class of a package, with the instance it
// belongs to (a class that is not a window raises EInvalidCast). The package
// stays loaded. Both are empty when a step fails.
struct TMetodoPaquete {
    std::unique_ptr<QObject> instancia;
    QMetaMethod metodo;
    explicit operator bool() const { return instancia && metodo.isValid(); }
};
TMetodoPaquete obtenMetodoPaquete(const QString &paquete, const QString &clase, const QString &metodo);

// Text getters: the empty text on any failure.
QString obtenSistema(const QString &folder);
QString obtenMarcaMail(const QString &folder);
QString obtenMailHTML(const QString &folder);
QString obtenURLCartaManifiesto(const QString &folder);
QString obtenTokenCartaManifiesto(const QString &folder);
// The colour table of the package; empty on any failure.
QHash<QString, quint32> obtenListaColores(const QString &folder);

// ── Company connection string ──
// Positions 4 to 9 of the nine registry texts joined by "|" (not encrypted).
QString codificaConexion(const QStringList &datos);
// Decrypts and splits at "|"; a text that is not six fields gives fewer.
QStringList decodificaConexion(const QString &almacenado);
// Field n (1-based) of a decoded string; empty when missing.
QString campoConexion(const QStringList &campos, int n);
// The company database a stored path names, in the program folder in use: a
// path ".../db/<RFC>/<file>" (what the registry stores, absolute, as the
// folder that created it saw it) is read below this program folder, so a
// moved or copied program folder works on its own databases. Other paths are
// kept as they are.
QString rutaBaseEmpresa(const QString &almacenada);
// Builds the company session object (always handed back) and answers whether
// the company database file exists.
bool evaluaConexion(std::unique_ptr<TConexionSesion> &conexion, const QString &almacenado);
// A session object for the company database file at `base`, opened with the
// embedded engine and the administrator account of the settings.
std::unique_ptr<TConexionSesion> conexionEmbebida(const QString &base);

// ── Files ──
// Creates the folder when it is missing (one level; the parent must exist).
bool creaDirectorio(const QString &ruta);
// Package files of a folder: regular files named *.so, no sub-folders, in
// the order the file system gives them, each as folder + name.
QStringList listaPaquetes(const QString &folder);

// ── E-mail ──
// True when the typed character must be discarded from an e-mail box.
bool filtraCaracterCorreo(QChar c);
bool validaCorreo(const QString &texto);
// `a` trimmed at both ends equals `b` exactly.
bool esIgualSinEspacios(const QString &a, const QString &b);

// ── Dates ── convierteFechaHora and convierteFecha come from Fechas.h.
