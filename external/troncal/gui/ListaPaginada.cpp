#include "ListaPaginada.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "Formato.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>

using namespace Constantes;

TListaPaginada::TListaPaginada(const Controles &controles, int filasPorPagina, Consulta consulta, QObject *parent)
    : QObject(parent), m_c(controles), m_filasPorPagina(filasPorPagina), m_consulta(std::move(consulta))
{
    m_c.tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_c.buscar, &QLineEdit::textChanged, this, [this] {
        m_desde = 0;
        recarga();
    });
    connect(m_c.anterior, &QPushButton::clicked, this, [this] {
        m_desde = std::max(0, m_desde - m_filasPorPagina);
        recarga();
    });
    connect(m_c.siguiente, &QPushButton::clicked, this, [this] {
        m_desde += m_filasPorPagina;
        recarga();
    });
    connect(m_c.tabla, &QTableWidget::itemSelectionChanged, this, [this] { eligeFila(); });
    connect(m_c.tabla, &QTableWidget::cellDoubleClicked, this, [this] { editaElegida(); });
    connect(m_c.editar, &QPushButton::clicked, this, [this] { editaElegida(); });
    connect(m_c.cambiaEstado, &QPushButton::clicked, this, [this] { cambiaEstadoElegida(); });
}

void TListaPaginada::estira(int columna)
{
    m_c.tabla->horizontalHeader()->setSectionResizeMode(columna, QHeaderView::Stretch);
}

void TListaPaginada::alineaDerecha(int columna)
{
    m_derecha << columna;
}

void TListaPaginada::alEditar(std::function<void(int)> edita)
{
    m_edita = std::move(edita);
}

void TListaPaginada::alCambiarEstado(std::function<void(int, bool)> cambia)
{
    m_cambia = std::move(cambia);
}

void TListaPaginada::ponErrores(const QList<QPair<QString, QLabel *>> &campos, QLabel *general)
{
    m_errores = campos;
    m_errorGeneral = general;
}

void TListaPaginada::avisa(const QString &texto) const
{
    TDialogos::actual().mensaje(texto, m_c.avisos);
}

void TListaPaginada::abre(bool permitido)
{
    m_c.tabla->setRowCount(0);
    if (!permitido) {
        m_c.pila->setCurrentWidget(m_c.paginaLista);
        m_c.pila->setEnabled(false);
        avisa(ERROR_PERMISOS);
        return;
    }
    m_c.pila->setEnabled(true);
    m_desde = 0;
    muestraLista();
}

void TListaPaginada::muestraLista()
{
    m_c.pila->setCurrentWidget(m_c.paginaLista);
    recarga();
}

void TListaPaginada::recarga()
{
    QTableWidget *tabla = m_c.tabla;
    tabla->setRowCount(0);
    m_pagina = {};
    try {
        m_pagina = m_consulta(m_c.buscar->text(), m_desde, m_filasPorPagina);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    tabla->setRowCount(int(m_pagina.filas.size()));
    for (int i = 0; i < m_pagina.filas.size(); ++i) {
        const QStringList &celdas = m_pagina.filas.at(i).celdas;
        for (int j = 0; j < celdas.size(); ++j) {
            auto *celda = new QTableWidgetItem(celdas.at(j));
            if (m_derecha.contains(j))
                celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tabla->setItem(i, j, celda);
        }
    }
    m_c.pagina->setText(m_pagina.filas.isEmpty() ? TEXTO_SIN_RESULTADOS
                                                 : TEXTO_PAGINA.arg(Formato::entero(m_desde + 1),
                                                                    Formato::entero(m_desde + m_pagina.filas.size())));
    m_c.anterior->setEnabled(m_desde > 0);
    m_c.siguiente->setEnabled(m_pagina.hayMas);
    m_c.editar->setEnabled(false);
    m_c.cambiaEstado->setEnabled(false);
}

const TListaPaginada::Fila *TListaPaginada::elegida() const
{
    const auto filas = m_c.tabla->selectionModel()->selectedRows();
    if (filas.isEmpty() || filas.first().row() >= m_pagina.filas.size())
        return nullptr;
    return &m_pagina.filas.at(filas.first().row());
}

void TListaPaginada::eligeFila()
{
    const Fila *f = elegida();
    m_c.editar->setEnabled(f);
    m_c.cambiaEstado->setEnabled(f);
    m_c.cambiaEstado->setText(f && !f->activo ? TEXTO_ACTIVAR : TEXTO_DESACTIVAR);
}

void TListaPaginada::editaElegida()
{
    const Fila *f = elegida();
    if (!f || !m_edita)
        return;
    const int id = f->id;
    try {
        m_edita(id);
    } catch (const TError &e) {
        avisa(e.mensaje());
        recarga();
    }
}

void TListaPaginada::cambiaEstadoElegida()
{
    const Fila *f = elegida();
    if (!f || !m_cambia)
        return;
    const int id = f->id;
    const bool activo = !f->activo;
    try {
        m_cambia(id, activo);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    recarga();
}

void TListaPaginada::limpiaErrores()
{
    for (const auto &[campo, etiqueta] : std::as_const(m_errores))
        etiqueta->clear();
    if (m_errorGeneral)
        m_errorGeneral->clear();
}

void TListaPaginada::muestraErrores(const QList<QPair<QString, QString>> &errores)
{
    QStringList sinCampo;
    for (const auto &[campo, mensaje] : errores)
        if (std::none_of(m_errores.cbegin(), m_errores.cend(), [&](const auto &e) { return e.first == campo; }))
            sinCampo << mensaje;
    for (const auto &[campo, etiqueta] : std::as_const(m_errores)) {
        const auto primero = std::find_if(errores.cbegin(), errores.cend(),
                                          [&](const auto &e) { return e.first == campo; });
        etiqueta->setText(primero == errores.cend() ? QString() : primero->second);
    }
    if (!sinCampo.isEmpty())
        muestraError(sinCampo.join(QLatin1Char('\n')));
}

void TListaPaginada::muestraError(const QString &texto)
{
    if (m_errorGeneral)
        m_errorGeneral->setText(texto);
}
