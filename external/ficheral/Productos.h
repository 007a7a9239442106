#pragma once
#include "Clientes.h"

// The company's products and services: its CONCEPTO rows, those the import
// made included. Where each field goes:
// - description, own id, unit text and unit value: CONCEPTO's DESCRIPCION,
//   NUMIDENTIFICACION, UNIDAD (and the UNIDADMEDIDA row of that name, as the
//   import links it) and PRECIOVENTA (exact; the column holds up to
//   2147.483647);
// - the SAT unit key: a CLAVEUNIDAD row of the company per key (CODIGO, the
//   catalogue's name in DESCRIPCION), linked by IDCLAVEUNIDADFK;
// - the SAT product key and the taxes: a CLAVEPRODSERV row of the product's
//   own, linked by IDCLAVEPRODSERVFK: CODIGO the key, IVA_TRAS the IVA
//   transferred ("0.160000", "0.080000", "0.000000" or "Exento"), IEPS_TRAS
//   the IEPS rate, COMPLEMENTO "ObjetoImp=02;RetISR=0.100000;RetIVA=0.106667"
//   (tax object and rates withheld, those set only).
//
// Rights, transactions and refusals as in Clientes (CODIGO_PRODUCTOS).
namespace Productos {

// The most PRECIOVENTA (DECIMAL(6,6): 32 bits at scale 6) holds.
inline const QString VALOR_MAXIMO = QStringLiteral("2147.483647");

struct TDatosProducto {
    int id = 0; // 0: a new product
    QString descripcion;
    QString noIdentificacion;
    QString claveProdServ; // eight digits
    QString claveUnidad;   // c_ClaveUnidad
    QString unidad;
    QString valorUnitario; // exact decimal text, "1250.50"
    QString objetoImp;     // c_ObjetoImp
    QString iva;           // "", "0.160000", "0.080000", "0.000000", "Exento"
    QString ieps;          // rate or ""
    QString retencionIsr;  // rate or ""
    QString retencionIva;  // rate or ""
    bool activo = true;
    int documentos = 0; // document lines that name it (read only)
};

struct TPagina {
    QList<TDatosProducto> filas;
    bool hayMas = false;
};

// Products whose description or own id holds `texto` (without regard to
// case), by description, `cuantos` after the first `desde`.
TPagina busca(TConexionSesion &c, int idNegocio, const QString &texto, int desde, int cuantos);
TDatosProducto lee(TConexionSesion &c, int idNegocio, int id);
int agrega(TConexionSesion &c, int idNegocio, const TDatosProducto &datos);
void edita(TConexionSesion &c, int idNegocio, const TDatosProducto &datos);
void cambiaEstado(TConexionSesion &c, int idNegocio, int id, bool activo);

// The reasons a product would be refused, by field (CAMPO_PRODUCTO_…).
QList<QPair<QString, QString>> valida(const TDatosProducto &datos);
// A decimal text with six decimals ("1250.5" → "1250.500000"); empty when it
// is not digits with an optional point and up to six decimals.
QString seisDecimales(const QString &texto);

} // namespace Productos
