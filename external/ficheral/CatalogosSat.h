#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One row of a SAT catalogue: its key and its name. Lists show "key - name",
// the form the address and postal-code records store.
struct TElementoCatalogo {
    QString clave;
    QString nombre;
    QString texto() const;
    bool operator==(const TElementoCatalogo &) const = default;
};
using TListaCatalogo = QList<TElementoCatalogo>;

// The SAT catalogues shipped in the program folder (Catalogos.db): tax
// régimes, countries, states, municipalities, localities, postal codes and
// colonias. Read only; any thread may call it, each thread reads through a
// connection of its own.
class TCatalogosSat
{
public:
    TCatalogosSat() = delete;

    // Sistema::exePath + "Catalogos.db".
    static QString rutaCatalogo();
    // Whether the catalogue file can be read.
    static bool disponible();

    // The régimes in force that apply to the RFC: 12 characters, legal
    // persons; 13, natural persons; any other length (no RFC yet), all.
    static TListaCatalogo getRegimenes(const QString &rfc);

    // Name=value lines CODIGOPOSTAL, ESTADOCLAVE, ESTADO, MUNICIPIOCLAVE,
    // MUNICIPIO, LOCALIDADCLAVE, LOCALIDAD (a code without municipality or
    // locality in the catalogue has empty values there); empty for a code
    // the catalogue does not hold.
    static QStringList getCodigoPostalByCP(const QString &cp);

    // México first, then by name.
    static TListaCatalogo getPaises();
    static TListaCatalogo getEstados(const QString &pais);
    static TListaCatalogo getMunicipios(const QString &estado);
    static TListaCatalogo getLocalidades(const QString &estado);
    // Postal codes of a municipality, narrowed to a locality when one is
    // given; the name of each element is empty.
    static TListaCatalogo getCodigosPostales(const QString &estado, const QString &municipio,
                                             const QString &localidad = QString());
    // Colonias of a postal code, by name, without repeated names.
    static TListaCatalogo getColonias(const QString &cp);

    // The SAT's description of a payment form (c_FormaPago) or method
    // (c_MetodoPago) by its key; empty for a key the catalogue lacks.
    static QString getFormaPago(const QString &clave);
    static QString getMetodoPago(const QString &clave);

    // CFDI 4.0 uses in force for the RFC's kind of person (by its length, as
    // getRegimenes) and, when one is given, allowed for that régimen.
    static TListaCatalogo getUsosCfdi(const QString &rfc, const QString &regimen = QString());
    // The name of a unit key in force (c_ClaveUnidad); empty when there is none.
    static QString getClaveUnidad(const QString &clave);
    // Tax objects in force (c_ObjetoImp).
    static TListaCatalogo getObjetosImpuesto();

    // Key of a "key - name" text: the text before " - ", or the whole text.
    static QString claveDe(const QString &texto);
};
