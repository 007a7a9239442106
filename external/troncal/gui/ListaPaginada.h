#pragma once
#include "Errores.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QWidget;

// The list and the form of a module window that keeps records of the company
// (its clients, its products): the search box and the table show a page of
// rows at a time, "Anterior" and "Siguiente" move between pages, the chosen
// row is edited or changes state (active or not), and the form's refusals go
// next to their fields. What is listed, read and written is the module's own
// logic; this only wires the controls to it, alike in every such window.
class TListaPaginada : public QObject
{
public:
    struct Controles {
        QStackedWidget *pila = nullptr; // the list page and the form
        QWidget *paginaLista = nullptr;
        QLineEdit *buscar = nullptr;
        QTableWidget *tabla = nullptr;
        QPushButton *anterior = nullptr;
        QPushButton *siguiente = nullptr;
        QLabel *pagina = nullptr; // which rows are shown, or that there are none
        QPushButton *editar = nullptr;
        QPushButton *cambiaEstado = nullptr; // "Desactivar" or "Activar", by the chosen row
        QWidget *avisos = nullptr;           // the window the message boxes belong to
    };
    struct Fila {
        int id = 0;
        QStringList celdas; // one per column of the table
        bool activo = true;
    };
    struct Pagina {
        QList<Fila> filas;
        bool hayMas = false; // another page follows
    };
    // The rows that hold `texto`, `cuantos` of them after the first `desde`;
    // raises TError when they cannot be read.
    using Consulta = std::function<Pagina(const QString &texto, int desde, int cuantos)>;

    TListaPaginada(const Controles &controles, int filasPorPagina, Consulta consulta, QObject *parent);

    // The column that takes the width the others leave (the others take
    // their contents' width).
    void estira(int columna);
    // A column shown against the right edge (amounts).
    void alineaDerecha(int columna);
    // What "Editar" and a double click on a row do with the chosen row's id.
    // A TError it raises is told, and the page is read again.
    void alEditar(std::function<void(int id)> edita);
    // What the state button does with the chosen row's id and the state it
    // takes. A TError it raises is told; the page is read again either way.
    void alCambiarEstado(std::function<void(int id, bool activo)> cambia);
    // The form's error labels: one per field, as the refusals name them, and
    // one under the form for the rest.
    void ponErrores(const QList<QPair<QString, QLabel *>> &campos, QLabel *general);

    // The list at its first page. Without `permitido` it is left empty and
    // disabled, and the user is told ERROR_PERMISOS.
    void abre(bool permitido);
    // Back from the form to the list, its page read again.
    void muestraLista();
    void recarga();
    // The chosen row of the page; none when no row is chosen.
    const Fila *elegida() const;
    void avisa(const QString &texto) const;

    void limpiaErrores();
    // Each refusal next to its field (the first one of a field; one of a field
    // without a label under the form).
    void muestraErrores(const QList<QPair<QString, QString>> &errores);
    void muestraError(const QString &texto);
    // Runs `escribe`, which stores the form. A refusal by fields (an
    // `ECamposT`: a TError whose errores() pairs fields with messages) is
    // shown next to its fields, any other TError under the form. True when
    // it was stored.
    template <class ECamposT>
    bool guarda(const std::function<void()> &escribe)
    {
        limpiaErrores();
        try {
            escribe();
        } catch (const ECamposT &e) {
            muestraErrores(e.errores());
            return false;
        } catch (const TError &e) {
            muestraError(e.mensaje());
            return false;
        }
        return true;
    }

private:
    void eligeFila();
    void editaElegida();
    void cambiaEstadoElegida();

    Controles m_c;
    int m_filasPorPagina;
    Consulta m_consulta;
    std::function<void(int)> m_edita;
    std::function<void(int, bool)> m_cambia;
    QList<int> m_derecha;
    QList<QPair<QString, QLabel *>> m_errores;
    QLabel *m_errorGeneral = nullptr;
    Pagina m_pagina;
    int m_desde = 0; // the first row of the page
};
