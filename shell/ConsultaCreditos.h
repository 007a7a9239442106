#pragma once
#include "ConexionSesion.h"

#include <QString>
#include <QThread>

// One look at the chosen series on a thread of its own: the series is found
// in its branch, becomes the branch's default series of its voucher type,
// and its stamp credits are asked of the stamping service. The answer comes
// back by signal; the thread frees itself when it ends.
class TConsultaCreditos : public QThread
{
    Q_OBJECT
public:
    struct Resultado {
        bool haySerie = false; // false: the three values are emptied
        QString folio;
        QString paquete;
        bool hayCreditos = false; // false: the credits shown stay as they are
        QString creditos;
        // Why the credits could not be asked for (shown beside them); empty
        // when they were, or the series has none to ask.
        QString motivo;
    };

    // The texts are read on the window's thread before the thread starts; the
    // connection is copied, so the thread works with a connection of its own.
    TConsultaCreditos(const TConexionSesion &conexion, int idNegocio, const QString &rfc, const QString &sucursal,
                      const QString &serie, QObject *parent = nullptr);

    // Runs the query on the calling thread (what run() does).
    Resultado consulta();

signals:
    void consultada(const TConsultaCreditos::Resultado &resultado);

protected:
    void run() override;

private:
    TConexionSesion m_conexion;
    int m_idNegocio;
    QString m_rfc;
    QString m_sucursal;
    QString m_serie;
};

Q_DECLARE_METATYPE(TConsultaCreditos::Resultado)
