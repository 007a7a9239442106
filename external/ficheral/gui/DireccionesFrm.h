#pragma once
#include "Direccion.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The address panel: street, exterior and interior number and reference
// boxes, and the lists colonia, postal code, locality, municipality, state
// and country filled from the SAT catalogues (TFicheralCatalogosFrm). Item 0
// of every list is its placeholder. One instance is shared by the wizard's
// company page and the branch dialog, which move it into themselves.
//
// The postal-code list is editable and limited to 5 characters, so while no
// code has been entered it shows its placeholder cut to "Códig". Typing a
// code the catalogue knows fills country, state, municipality, locality and
// the colonias of that code.
class TDireccionesFrm : public QWidget
{
    Q_OBJECT
public:
    // Placeholders (item 0) of the lists.
    static const QString COLONIA;
    static const QString LOCALIDAD;
    static const QString MUNICIPIO;
    static const QString ESTADO;
    static const QString PAIS;
    // What the postal-code list shows while no code has been entered.
    static QString textoSinCodigoPostal();

    // An address as entered (see TDatosDireccion).
    using Direccion = TDatosDireccion;

    explicit TDireccionesFrm(QWidget *parent = nullptr);
    ~TDireccionesFrm() override;

    // The shared instance, created (without a parent) on first use and again
    // if a window that held it has destroyed it.
    static TDireccionesFrm *compartido();
    // Moves the panel into `contenedor`, at the end of its layout (a
    // margin-less vertical one when it has none), and shows it.
    void insertaEn(QWidget *contenedor);

    // Empties the panel. `domicilioFiscal` true (the issuer's fiscal address,
    // which SAT requires in Mexico): country México chosen and its states
    // listed. False (a branch): every list on its placeholder.
    void inicializaDireccion(bool domicilioFiscal);

    // Each fills its list from the choice of the list above it and chooses
    // `valor` there (by its "key - name" text, its key or its name; a value
    // the catalogue lacks is added so a stored address shows as stored; empty
    // or the placeholder chooses item 0). The lists below are reset.
    void inicializaPais(const QString &valor);
    void inicializaEstado(const QString &valor);
    void inicializaMunicipio(const QString &valor);
    void inicializaLocalidad(const QString &valor);
    // Postal codes of the chosen municipality and locality.
    void inicializaCodigoPostal(const QString &valor);
    // Postal codes of the chosen municipality, whatever the locality.
    void inicializaCodigoPostalSinLocalidad(const QString &valor);
    // Colonias of the postal code shown.
    void inicializaColonia(const QString &valor);

    Direccion direccion() const;
    // Shows a stored address, in the order branches fill the panel.
    void setDireccion(const Direccion &d);
    // The postal code entered, trimmed; empty while "Códig" shows.
    QString codigoPostal() const;

    QLineEdit *edCalle() const { return m_calle; }
    QLineEdit *edNoExterior() const { return m_noExterior; }
    QLineEdit *edNoInterior() const { return m_noInterior; }
    QLineEdit *edReferencia() const { return m_referencia; }
    QComboBox *cmbColonia() const { return m_colonia; }
    QComboBox *cmbCodigoPostal() const { return m_codigoPostal; }
    QComboBox *cmbLocalidad() const { return m_localidad; }
    QComboBox *cmbMunicipio() const { return m_municipio; }
    QComboBox *cmbEstado() const { return m_estado; }
    QComboBox *cmbPais() const { return m_pais; }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QLineEdit *creaEdit(const QString &nombre, const QString &prompt, int maximo);
    QComboBox *creaCombo(const QString &nombre, const QString &placeholder, bool editable);
    void agrega(QGridLayout *rejilla, const QString &etiqueta, QWidget *campo, int fila, int columna, int ancho);
    void aplicaEstilo();

    // User choices.
    void paisElegido();
    void estadoElegido();
    void municipioElegido();
    void localidadElegida();
    void codigoPostalEscrito(const QString &texto);
    void coloniaEscrita();
    // Fills the panel from a postal code of the catalogue; false when unknown.
    bool aplicaCodigoPostal(const QString &cp);

    void llenaCodigosPostales(bool conLocalidad, const QString &valor);
    void reiniciaDesde(QComboBox *combo);

    QLineEdit *m_calle = nullptr;
    QLineEdit *m_noExterior = nullptr;
    QLineEdit *m_noInterior = nullptr;
    QLineEdit *m_referencia = nullptr;
    QComboBox *m_colonia = nullptr;
    QComboBox *m_codigoPostal = nullptr;
    QComboBox *m_localidad = nullptr;
    QComboBox *m_municipio = nullptr;
    QComboBox *m_estado = nullptr;
    QComboBox *m_pais = nullptr;
};
