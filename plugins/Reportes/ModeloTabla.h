#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

// The rows of one of the reports' tables as they are shown: texts already
// written for the user (amounts as money, dates as dd/MM/yyyy). The rows
// come from the reports' logic a page at a time; the model only holds them.
class TModeloTabla : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Fila {
        int id = 0;             // the document's (or the row's) key
        QStringList celdas;     // one per column
        bool resaltada = false; // a total row, in bold
    };

    explicit TModeloTabla(const QStringList &encabezados, QObject *parent = nullptr);

    // Columns shown against the right edge (amounts, counts).
    void alineaDerecha(const QSet<int> &columnas) { m_derecha = columnas; }
    // The direction a column sorts in at its first click (newest or largest
    // first for dates and amounts).
    void ordenInicial(int columna, Qt::SortOrder orden) { m_ordenInicial.insert(columna, orden); }
    void ponEncabezados(const QStringList &encabezados);
    void ponFilas(const QList<Fila> &filas);
    void limpia() { ponFilas({}); }
    const QList<Fila> &filas() const { return m_filas; }
    int id(int fila) const { return fila >= 0 && fila < m_filas.size() ? m_filas.at(fila).id : 0; }

    int rowCount(const QModelIndex &padre = {}) const override;
    int columnCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;

private:
    QStringList m_encabezados;
    QList<Fila> m_filas;
    QSet<int> m_derecha;
    QMap<int, Qt::SortOrder> m_ordenInicial;
};
