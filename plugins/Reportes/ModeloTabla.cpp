/*
 * Holds the header texts and the already formatted rows of a report table and serves them to a
 * view as a flat table: no child rows and one column per header. Each change resets the whole
 * model. Setting new headers also drops the rows. Right alignment and the first-click sort
 * direction come from the sets the owner fills.
 */
#include "ModeloTabla.h"

#include <QFont>

TModeloTabla::TModeloTabla(const QStringList &encabezados, QObject *parent)
    : QAbstractTableModel(parent), m_encabezados(encabezados)
{}

void TModeloTabla::ponEncabezados(const QStringList &encabezados)
{
    // The rows go with the old headers, because their cells follow the old columns.
    beginResetModel();
    m_encabezados = encabezados;
    m_filas.clear();
    endResetModel();
}

void TModeloTabla::ponFilas(const QList<Fila> &filas)
{
    beginResetModel();
    m_filas = filas;
    endResetModel();
}

int TModeloTabla::rowCount(const QModelIndex &padre) const
{
    // Only the root has rows, so the view never looks for children.
    return padre.isValid() ? 0 : int(m_filas.size());
}

int TModeloTabla::columnCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(m_encabezados.size());
}

QVariant TModeloTabla::data(const QModelIndex &indice, int rol) const
{
    // A row past the end yields an empty value instead of an out-of-range access.
    if (!indice.isValid() || indice.row() >= m_filas.size())
        return {};
    const Fila &fila = m_filas.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    // A row with fewer cells than columns shows empty text in the missing ones.
    case Qt::ToolTipRole: return fila.celdas.value(indice.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_derecha.contains(indice.column()) ? Qt::AlignRight | Qt::AlignVCenter
                                                                       : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (fila.resaltada) {
            QFont negrita;
            negrita.setBold(true);
            return negrita;
        }
        return {};
    default: return {};
    }
}

QVariant TModeloTabla::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    // Row headers show 1-based row numbers.
    if (orientacion != Qt::Horizontal)
        return rol == Qt::DisplayRole ? QVariant(seccion + 1) : QVariant();
    if (rol == Qt::DisplayRole)
        return m_encabezados.value(seccion);
    // Only columns given an order answer this role; the others sort in the view's default
    // direction.
    if (rol == Qt::InitialSortOrderRole && m_ordenInicial.contains(seccion))
        return int(m_ordenInicial.value(seccion));
    if (rol == Qt::TextAlignmentRole && m_derecha.contains(seccion))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}
